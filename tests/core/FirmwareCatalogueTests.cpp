#include "support/SimulatorProcess.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/LoaderProtocol.h"

#include <gtest/gtest.h>

/*  The firmware catalogue and downloads against a real HTTP server on this
    computer (tools/firmware-server), started by each test on a free port.
*/
namespace
{
class FirmwareServer : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-firmware-server", {}, false);
        root = folder.getChildFile ("root");
        ASSERT_TRUE (root.createDirectory().wasOk());

        write ("firmware-special.xml",
               "<firmwares>"
               "<firmware pid=\"94\" name=\"MiraPro X\" version=\"2.1\" fw=\"images/mira_pro_x_2.1.bin\"/>"
               "<firmware pid=\"130\" name=\"MiraPro XS\" version=\"1.0\" fw=\"images/mira_pro_xs_1.0.bin\"/>"
               "<firmware pid=\"94\" name=\"MiraPro X\" version=\"2.0\" fw=\"images/mira_pro_x_2.0.bin\"/>"
               "</firmwares>");
        write ("firmware.xml",
               "<catalogue>"
               "<anything pid=\"79\" name=\"MiraPro\" version=\"1.14\" fw=\"images/mira_pro_ex_1.14.bin\" size=\"9\"/>"
               "<firmware pid=\"101\" name=\"Tonda 3\" version=\"3\" fw=\"images/tonda3.bin\"/>"
               "</catalogue>");

        image.setSize (3000);
        for (size_t i = 0; i < image.getSize(); ++i)
            static_cast<juce::uint8*> (image.getData())[i] = (juce::uint8) (i * 11);

        root.getChildFile ("images").createDirectory();
        root.getChildFile ("images/mira_pro_ex_1.14.bin").replaceWithData (image.getData(), image.getSize());
        root.getChildFile ("images/tonda3.bin").replaceWithText ("too small");
    }

    void TearDown() override
    {
        server = nullptr;
        folder.deleteRecursively();
    }

    void write (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (root.getChildFile (name).replaceWithText (text));
    }

    /** Starts the server with these options; returns its base URL. */
    juce::URL start (const juce::StringArray& options = {})
    {
        juce::StringArray arguments { "python3", ORDO_FIRMWARE_SERVER, "--root", root.getFullPathName() };
        arguments.addArray (options);
        server = std::make_unique<ordo::testing::ToolProcess> ("/usr/bin/env", arguments, folder);

        EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return server->getOutput().contains ("serving"); }))
            << server->getErrors();

        const auto address =
            server->getOutput().fromFirstOccurrenceOf (" at ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (address.startsWith ("http://127.0.0.1:")) << address;
        return juce::URL (address);
    }

    juce::File folder, root;
    juce::MemoryBlock image;
    std::unique_ptr<ordo::testing::ToolProcess> server;
};

juce::StringArray versionsOf (const juce::ValueTree& catalogue)
{
    juce::StringArray versions;
    for (const auto& entry : catalogue)
        versions.add (entry["version"].toString());
    return versions;
}
} // namespace

TEST_F (FirmwareServer, KeepsTheProductsEntriesInDocumentOrder)
{
    const auto base = start();
    juce::ValueTree catalogue ("firmwares");

    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 94, catalogue).wasOk());
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "2.1", "2.0" }));
    EXPECT_EQ (varo::firmwareUrlOf (base, catalogue.getChild (1)).toString (false),
               base.toString (false) + "images/mira_pro_x_2.0.bin");

    // 130 reads the special catalogue too; 79 the ordinary one, whatever its tags.
    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 130, catalogue).wasOk());
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "1.0" }));
    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 79, catalogue).wasOk());
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "1.14" }));

    EXPECT_EQ (varo::fetchFirmwareCatalogue (base, 89, catalogue).getErrorMessage(),
               "No firmware matches in the server, please try again manually!");
    EXPECT_EQ (catalogue.getNumChildren(), 0);
}

TEST_F (FirmwareServer, FailuresInTheirOrder)
{
    juce::ValueTree catalogue ("firmwares");

    // No request at all for a product that is not recognised.
    const juce::URL nowhere ("http://127.0.0.1:9/");
    EXPECT_EQ (varo::fetchFirmwareCatalogue (nowhere, 2000, catalogue).getErrorMessage(),
               "Cannot fetch firmware details for Unknown product");
    EXPECT_EQ (varo::fetchFirmwareCatalogue (nowhere, -1, catalogue).getErrorMessage(),
               "Cannot fetch firmware details for Unknown product");
    EXPECT_EQ (varo::fetchFirmwareCatalogue (nowhere, 79, catalogue).getErrorMessage(),
               "The firmware server is currently unavailable.");

    struct Row
    {
        const char* option;
        const char* text;
    };

    const Row rows[] = {
        { "--not-found", "The firmware server is currently unavailable." },
        { "--malformed", "Could not read server response" },
        { "--empty", "No firmware matches in the server, please try again manually!" },
    };

    for (const auto& row : rows)
    {
        const auto base = start ({ row.option });
        EXPECT_EQ (varo::fetchFirmwareCatalogue (base, 79, catalogue).getErrorMessage(), row.text) << row.option;
        EXPECT_EQ (catalogue.getNumChildren(), 0) << row.option;
        server = nullptr;
    }

    // Redirects are followed.
    const auto base = start ({ "--redirect" });
    EXPECT_TRUE (varo::fetchFirmwareCatalogue (base, 94, catalogue).wasOk());
}

TEST_F (FirmwareServer, AStalledServerFailsWithinTheTimeOut)
{
    const auto base = start ({ "--stall", "30" });
    juce::ValueTree catalogue ("firmwares");

    const auto began = juce::Time::getMillisecondCounter();
    EXPECT_EQ (varo::fetchFirmwareCatalogue (base, 79, catalogue).getErrorMessage(),
               "The firmware server is currently unavailable.");

    // A guard against hanging, well above the 4-second time-out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - began, 20000u);
}

TEST_F (FirmwareServer, DownloadsArriveWholeOrFail)
{
    const auto base = start();
    const auto target = folder.getChildFile ("downloaded.bin");

    {
        varo::FirmwareDownload download (juce::URL (base.toString (false) + "images/mira_pro_ex_1.14.bin"), target);
        ASSERT_TRUE (varo::waitForDownload (download).wasOk());

        juce::MemoryBlock received;
        target.loadFileAsData (received);
        EXPECT_EQ (received, image);
    }

    // A server error page is not an image.
    {
        varo::FirmwareDownload download (juce::URL (base.toString (false) + "images/missing.bin"), target);
        EXPECT_EQ (varo::waitForDownload (download).getErrorMessage(), "Could not download firmware file");
    }

    // Half an image, then the server hangs up.
    server = nullptr;
    const auto cutting = start ({ "--cut-images" });
    {
        varo::FirmwareDownload download (juce::URL (cutting.toString (false) + "images/mira_pro_ex_1.14.bin"), target);
        EXPECT_EQ (varo::waitForDownload (download).getErrorMessage(), "Could not download firmware file");
    }

    // The server is gone.
    server = nullptr;
    {
        varo::FirmwareDownload download (juce::URL (cutting.toString (false) + "images/mira_pro_ex_1.14.bin"), target);
        EXPECT_EQ (varo::waitForDownload (download).getErrorMessage(), "Could not download firmware file");
    }
}

//==============================================================================
TEST (FirmwareFiles, NamesThatFitTheProduct)
{
    struct Row
    {
        int product;
        const char* name;
        bool fits;
    };

    const Row rows[] = {
        { 79, "MIRA_PRO_EX_1.14.bin", true },
        { 89, "mira_pro_ex_1.14.bin", true },
        { 79, "mira_pro_x_2.bin", false },
        { 94, "mira_pro_x_2.bin", true },
        { 94, "mira_pro_xs_2.bin", false },
        { 130, "mira_pro_xs_2.bin", true },
        { 176, "MiraProG2_MiraExG2_1.bin", true },
        { 177, "miraprog2_1.bin", false },
        { 156, "dais_m+_1.bin", true },
        { 117, "dais_m+_1.bin", false },
        { 117, "dais_m_1.bin", true },
        { 149, "tonda_5x_2.bin", true },
        { 111, "tonda_3s_r2.bin", true },
        { 111, "tonda_3s_vst_r2.bin", false },
        { 111, "tonda_3s_rallo_iii_r2.bin", false },
        { 133, "tonda_3s_r2.bin", false },
        { 133, "tonda_3s_vst_r2.bin", true },
        { 133, "tonda_3s_rallo_iii_r2.bin", true },
        { 126, " Tonda_8S_r1.bin ", true },
        { 101, "anything.bin", true },
        { 2000, "whatever", true },
    };

    for (const auto& row : rows)
        EXPECT_EQ (varo::firmwareFileMatchesProduct (row.product, row.name), row.fits)
            << row.product << " " << row.name;
}

TEST (FirmwareFiles, TheServerMustBeHttpsOrThisComputer)
{
    struct Row
    {
        const char* text;
        bool accepted;
    };

    const Row rows[] = {
        { "https://firmware.example/mira", true },
        { "http://127.0.0.1:8000/", true },
        { "http://127.1.2.3/", true },
        { "http://localhost:5000/fw/", true },
        { "http://[::1]:8080/", true },
        { "http://firmware.example/", false },
        { "http://10.0.0.1/", false },
        { "http://127.0.0.1.evil.example/", false },
        { "ftp://127.0.0.1/", false },
        { "firmware.example", false },
        { "", false },
    };

    for (const auto& row : rows)
    {
        juce::URL url;
        EXPECT_EQ (varo::checkFirmwareServerUrl (row.text, url).wasOk(), row.accepted) << row.text;

        if (row.accepted)
        {
            EXPECT_TRUE (url.toString (false).endsWithChar ('/')) << row.text;
        }
    }
}

TEST (FirmwareFiles, TheServerCanBeNamedInTheUserSettings)
{
    const auto configHome =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ordo-config", {}, false);
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    juce::URL url;
    ASSERT_TRUE (varo::getFirmwareServerBaseUrl (url).wasOk());
    EXPECT_EQ (url.toString (false), varo::defaultFirmwareServerBaseUrl);

    const auto settings = varo::getUserSettingsFile();
    EXPECT_EQ (settings, configHome.getChildFile ("ordo/ordo.conf"));
    settings.create();
    settings.replaceWithText ("# my server\nfirmware-server = http://127.0.0.1:8123/fw\n");
    ASSERT_TRUE (varo::getFirmwareServerBaseUrl (url).wasOk());
    EXPECT_EQ (url.toString (false), "http://127.0.0.1:8123/fw/");

    settings.replaceWithText ("firmware-server = http://firmware.example/\n");
    const auto refused = varo::getFirmwareServerBaseUrl (url);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains (settings.getFullPathName()));

    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    configHome.deleteRecursively();
}

//==============================================================================
namespace
{
int runOrdo (const juce::StringArray& arguments, juce::String& output)
{
    juce::StringArray command { ORDO_CLI_PATH };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}
} // namespace

TEST_F (FirmwareServer, OrdoListsAndFetchesFromTheServer)
{
    const auto base = start();
    const auto address = base.toString (false);
    juce::String output;

    ASSERT_EQ (runOrdo ({ "catalogue", "--product", "94", "--server", address }, output), 0) << output;
    EXPECT_EQ (output, "MiraPro X\t2.1\t" + address + "images/mira_pro_x_2.1.bin\nMiraPro X\t2.0\t" + address +
                           "images/mira_pro_x_2.0.bin\n");

    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "89", "--server", address }, output), 1);
    EXPECT_TRUE (output.contains ("No firmware matches in the server, please try again manually!")) << output;

    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "79", "--server", "http://firmware.example/" }, output), 1);
    EXPECT_TRUE (output.contains ("must be an https address")) << output;

    const auto out = folder.getChildFile ("fetched.bin");
    ASSERT_EQ (
        runOrdo ({ "fetch", "--product", "79", "--entry", "1", "--out", out.getFullPathName(), "--server", address },
                 output),
        0)
        << output;
    juce::MemoryBlock fetched;
    out.loadFileAsData (fetched);
    EXPECT_EQ (fetched, image);

    // Nine bytes cannot be an image: refused as the upgrade would refuse it.
    EXPECT_EQ (runOrdo ({ "fetch", "--product", "101", "--out", out.getFullPathName(), "--server", address }, output),
               1);
    EXPECT_TRUE (output.contains ("Wrong file or cannot find this file!")) << output;

    EXPECT_EQ (
        runOrdo ({ "fetch", "--product", "79", "--entry", "2", "--out", out.getFullPathName(), "--server", address },
                 output),
        1);

    // A hand-picked file must fit the product before anything is sent.
    EXPECT_EQ (runOrdo ({ "upgrade", "--product", "79", "--yes", "--file", out.getFullPathName() }, output), 1);
    EXPECT_TRUE (output.contains ("Not the matching firmware!")) << output;
}

TEST_F (FirmwareServer, OrdoUpgradesWithTheServersImage)
{
    const auto base = start();
    const auto dump = folder.getChildFile ("received.bin");
    const ordo::testing::ToolProcess unit (
        ORDO_SIM_PATH,
        juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--dump-firmware", dump.getFullPathName() },
        folder.getChildFile ("root"));

    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&unit] { return unit.getOutput().contains ("ready"); }));

    juce::String output;
    ASSERT_EQ (runOrdo ({ "upgrade", "--product", "79", "--yes", "--server", base.toString (false) }, output), 0)
        << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;

    juce::MemoryBlock received;
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return dump.loadFileAsData (received); }));
    EXPECT_EQ (juce::MemoryBlock (received.getData(), image.getSize()), image);
}
