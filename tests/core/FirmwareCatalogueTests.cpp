/*
 * Checks how firmware catalogues and images are fetched, parsed, refused and written, both by
 * calling the varo functions directly and by running the command-line program as a child process.
 * In the server tests the fixture lays out documents and images in a temporary folder, start()
 * launches the server and reads its base URL from its output, and the test passes that URL on and
 * compares the outcome and its error text. A file holding known text stands where an image would
 * go, so a failure can be shown to have left it alone. The plain TEST cases need no server and
 * mostly run tables of inputs through one function. The settings tests point XDG_CONFIG_HOME at a
 * folder of their own and put the old value back afterwards, so that change must stay paired.
 */
#include "support/FifoGuard.h"
#include "support/FileKinds.h"
#include "support/NoRoomForFiles.h"
#include "support/SimulatorProcess.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/LoaderProtocol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

/*  The firmware catalogue and downloads against a real HTTP server on this
    computer (tools/firmware-server), started by each test on a free port.
*/
namespace
{
// SetUp prepares files only. No server runs until the test calls start(), which lets a test change
// the documents or choose the server's options first.
class FirmwareServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // This only picks an unused name. The folder itself comes into being when root is created
        // below, because createDirectory also makes missing parents.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-firmware-server", {}, false);
        root = folder.getChildFile ("root");
        ASSERT_TRUE (root.createDirectory().wasOk());
        // The file lies beside root, not in it, so the server does not offer it. Its text differs
        // from every image, which makes any write to it visible.
        target = folder.getChildFile ("users-image.bin");
        ASSERT_TRUE (target.replaceWithText ("the user's own image"));

        // Product 94 stands on both sides of 130, with 2.1 before 2.0. A lookup that stopped at
        // the first match, or sorted versions upwards, would therefore give another result than
        // document order.
        write ("firmware-special.xml",
               "<firmwares>"
               "<firmware pid=\"94\" name=\"MiraPro X\" version=\"2.1\" fw=\"images/mira_pro_x_2.1.bin\"/>"
               "<firmware pid=\"130\" name=\"MiraPro XS\" version=\"1.0\" fw=\"images/mira_pro_xs_1.0.bin\"/>"
               "<firmware pid=\"94\" name=\"MiraPro X\" version=\"2.0\" fw=\"images/mira_pro_x_2.0.bin\"/>"
               "</firmwares>");
        // The root and the first entry carry other tag names than the special catalogue, and the
        // entry has an additional size of 9 that does not match its 3,000 byte image. Fetches for
        // 79 succeed all the same, so neither may decide whether an entry counts.
        write ("firmware.xml",
               "<catalogue>"
               "<anything pid=\"79\" name=\"MiraPro\" version=\"1.14\" fw=\"images/mira_pro_ex_1.14.bin\" size=\"9\"/>"
               "<firmware pid=\"101\" name=\"Tonda 3\" version=\"3\" fw=\"images/tonda3.bin\"/>"
               "</catalogue>");

        // The bytes step by 11 and wrap at 256: 0, 11, 22 and so on, with byte 24 being 264 - 256
        // = 8. Missing or shifted bytes therefore show up in a comparison, and the opening 0 and
        // 11 do not look like text.
        image.setSize (3000);
        for (size_t i = 0; i < image.getSize(); ++i)
            static_cast<juce::uint8*> (image.getData())[i] = (juce::uint8) (i * 11);

        root.getChildFile ("images").createDirectory();
        root.getChildFile ("images/mira_pro_ex_1.14.bin").replaceWithData (image.getData(), image.getSize());
        // Nine bytes: enough to be downloaded, too few for an image. The command-line tests use it
        // for a refusal that comes after the download.
        root.getChildFile ("images/tonda3.bin").replaceWithText ("too small");

        // More than any loader takes.
        juce::MemoryBlock huge (70000, true);
        // The refusal expected for this file names 63,487 bytes as the limit, so 70,000 is over it
        // while still small enough to send quickly.
        root.getChildFile ("images/huge.bin").replaceWithData (huge.getData(), huge.getSize());
    }

    // The server goes first because it serves files from the folder that is then deleted.
    void TearDown() override
    {
        server = nullptr;
        folder.deleteRecursively();
    }

    // A failed ASSERT leaves only this helper; the test is marked as failed but goes on. Callers
    // change documents while no server is running.
    void write (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (root.getChildFile (name).replaceWithText (text));
    }

    /** Starts the server with these options; returns its base URL. */
    juce::URL start (const juce::StringArray& options = {})
    {
        // The test's options come after --root, and an empty list gives the server's ordinary
        // behaviour.
        juce::StringArray arguments { "python3", ORDO_FIRMWARE_SERVER, "--root", root.getFullPathName() };
        arguments.addArray (options);
        // The env program looks python3 up on the PATH, so no path to the interpreter is fixed
        // here.
        server = std::make_unique<ordo::testing::ToolProcess> ("/usr/bin/env", arguments, folder);

        // The port is known only from the server's own output, so nothing can be asked of it
        // before this line appears. EXPECT is used because a fatal ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return server->getOutput().contains ("serving"); }))
            << server->getErrors();

        const auto address =
            server->getOutput().fromFirstOccurrenceOf (" at ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (address.startsWith ("http://127.0.0.1:")) << address;
        return juce::URL (address);
    }

    /** Downloads an image of the server into `target`, which holds the
        user's own file before; returns the outcome.
    */
    juce::Result download (const juce::URL& base,
                           const juce::String& path,
                           const varo::ServerLimits& limits = varo::imageDownloadLimits())
    {
        // The path is joined to the base as plain text, so it must not begin with a slash of its
        // own.
        varo::FirmwareDownload running (juce::URL (base.toString (false) + path), target, limits);
        const auto result = varo::waitForDownload (running);

        if (result.failed())
        {
            // Checked for every failing download made through this helper: a partial or refused
            // body must not be left for a caller to take as an image.
            EXPECT_EQ (running.getImage().getSize(), 0u);
        }

        return result;
    }

    /** Stops the server and starts it again with these options. */
    juce::URL restart (const juce::StringArray& options)
    {
        // The old process has to be gone before start() makes the new one. Assigning over it would
        // create the new server first, and a test that passes the old port with --port would find
        // that port still taken.
        server = nullptr;
        return start (options);
    }

    juce::File folder, root;
    juce::MemoryBlock image;
    // Null until start(). A test may also reset it to have an address at which nothing answers any
    // more.
    std::unique_ptr<ordo::testing::ToolProcess> server;
    juce::File target;
};

/** A failure's text: the upgrader's own, then why, naming the address. */
void expectFailure (const juce::Result& result, const juce::String& text, const juce::String& why)
{
    // On an unexpected success there is no message to look at, so the helper returns here; the
    // calling test continues.
    ASSERT_TRUE (result.failed()) << text << " (" << why << ")";
    // The opening bracket directly after the text proves that the text is complete and that a
    // reason follows it. The reason itself is searched for anywhere, so callers may give just a
    // part of it.
    EXPECT_TRUE (result.getErrorMessage().startsWith (text + " (")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (why)) << result.getErrorMessage();
}

// Keeps the order of the entries, so that one comparison checks their number, their order and
// their versions.
juce::StringArray versionsOf (const juce::ValueTree& catalogue)
{
    juce::StringArray versions;
    for (const auto& entry : catalogue)
        versions.add (entry["version"].toString());
    return versions;
}
} // namespace

// One tree is used for all the fetches, which also shows that each fetch replaces what the one
// before left in it.
TEST_F (FirmwareServer, KeepsTheProductsEntriesInDocumentOrder)
{
    const auto base = start();
    juce::ValueTree catalogue ("firmwares");

    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 94, catalogue).wasOk());
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "2.1", "2.0" }));
    // The second entry is the 2.0 one. Its fw value is relative and has to be read against the
    // server's base address.
    EXPECT_EQ (varo::firmwareUrlOf (base, catalogue.getChild (1)).toString (false),
               base.toString (false) + "images/mira_pro_x_2.0.bin");

    // 130 reads the special catalogue too; 79 the ordinary one, whatever its tags.
    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 130, catalogue).wasOk());
    // The tree held 2.1 and 2.0 before this fetch. A fetch that only added entries would leave
    // three versions here instead of one.
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "1.0" }));
    ASSERT_TRUE (varo::fetchFirmwareCatalogue (base, 79, catalogue).wasOk());
    EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "1.14" }));

    // Product 89 is recognised but has no entry, which is a different failure from an unknown
    // product.
    EXPECT_EQ (varo::fetchFirmwareCatalogue (base, 89, catalogue).getErrorMessage(),
               "No firmware matches in the server, please try again manually!");
    // The entry for 79 from the fetch before must be gone too, or a caller that ignored the result
    // would offer another product's firmware.
    EXPECT_EQ (catalogue.getNumChildren(), 0);
}

// The steps can fail one after another: the product is unknown, the server gives no usable answer,
// the document cannot be read, or no entry matches. Each has its own text, and the earlier step
// has to be the one reported.
TEST_F (FirmwareServer, FailuresInTheirOrder)
{
    juce::ValueTree catalogue ("firmwares");

    // No request at all for a product that is not recognised.
    const juce::URL nowhere ("http://127.0.0.1:9/");
    EXPECT_EQ (varo::fetchFirmwareCatalogue (nowhere, 2000, catalogue).getErrorMessage(),
               "Cannot fetch firmware details for Unknown product");
    EXPECT_EQ (varo::fetchFirmwareCatalogue (nowhere, -1, catalogue).getErrorMessage(),
               "Cannot fetch firmware details for Unknown product");
    // The same address with a recognised product does fail on the connection. This is what shows
    // that the two refusals above came without a request.
    expectFailure (varo::fetchFirmwareCatalogue (nowhere, 79, catalogue),
                   "The firmware server is currently unavailable.", "no answer from http://127.0.0.1:9/firmware.xml");

    // A row whose text is null expects success; the others give the failure's text and the start
    // of its reason.
    struct Row
    {
        const char* option;
        const char* text;
        const char* why;
    };

    const Row rows[] = {
        { "--not-found", "The firmware server is currently unavailable.", "HTTP status 404" },
        { "--malformed", "Could not read server response", "not a catalogue document" },
        { "--web-page", nullptr, nullptr }, // only images are web pages there
    };

    for (const auto& row : rows)
    {
        // Every row gets a new server, and with it possibly a new port, so the expected address is
        // built from this row's base.
        const auto base = restart ({ row.option });
        const auto result = varo::fetchFirmwareCatalogue (base, 79, catalogue);

        // Guards the option itself: --web-page must leave the catalogue readable, because the
        // image tests rely on it to spoil the image alone.
        if (row.text == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << row.option << ": " << result.getErrorMessage();
            continue;
        }

        expectFailure (result, row.text, juce::String (row.why) + ": " + base.toString (false) + "firmware.xml");
        EXPECT_EQ (catalogue.getNumChildren(), 0) << row.option;
    }

    // The text is compared as a whole: a catalogue without a match is no fault of the server, so
    // no reason or address follows in brackets.
    const auto empty = restart ({ "--empty" });
    EXPECT_EQ (varo::fetchFirmwareCatalogue (empty, 79, catalogue).getErrorMessage(),
               "No firmware matches in the server, please try again manually!");
}

TEST_F (FirmwareServer, AStalledServerFailsWithinTheTimeOut)
{
    const auto base = start ({ "--stall", "30" });
    juce::ValueTree catalogue ("firmwares");

    // The counter is an unsigned 32-bit number of milliseconds. The unsigned subtraction below
    // stays right even when it wraps to zero during the test.
    const auto began = juce::Time::getMillisecondCounter();
    // Just the address is expected as the reason, so the wording for a time-out can change without
    // breaking this test.
    expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue), "The firmware server is currently unavailable.",
                   base.toString (false) + "firmware.xml");

    // A guard against hanging, well above the time-outs.
    EXPECT_LT (juce::Time::getMillisecondCounter() - began, 20000u);
}

// Each row spoils the answer in one way. The outcome must be a failure with that reason and an
// untouched target; the end of the test then shows that a whole image does get through.
TEST_F (FirmwareServer, OnlyAWholeImageIsTaken)
{
    struct Row
    {
        // A list, because some rows need no option: there the path alone, to a missing or an
        // oversized file, causes the failure.
        juce::StringArray options;
        const char* path;
        const char* why;
    };

    const char* const imagePath = "images/mira_pro_ex_1.14.bin";

    // The numbers follow from the 3,000 byte image. The two lengths announced are 3001 and 3000,
    // and taking either one would be a guess. The long answer announces 2,999, one byte less than
    // it sends. Status 206 and 204 both count as success in HTTP, yet neither brings a whole
    // image, so a check for failing statuses alone would let them pass.
    const Row rows[] = {
        { {}, "images/missing.bin", "HTTP status 404" },
        { { "--web-page" }, imagePath, "a web page, not a firmware image" },
        // The same page sent as if it were an image.
        { { "--web-page=application/octet-stream" }, imagePath, "a web page, not a firmware image" },
        // A gateway's error and a page in UTF-16, both sent as if they were the image.
        { { "--json-error" }, imagePath, "a JSON document, not a firmware image" },
        { { "--utf16-page" }, imagePath, "a web page, not a firmware image" },
        { { "--partial-images" }, imagePath, "HTTP status 206" },
        { { "--no-content" }, imagePath, "HTTP status 204" },
        { { "--no-length" }, imagePath, "no Content-Length given" },
        { { "--two-lengths" }, imagePath, "more than one Content-Length (3001, 3000)" },
        { { "--cut-images" }, imagePath, "the answer broke off" },
        // More than the length announced: the web library hands over all of
        // it when it comes in chunks (when the connection closes instead, it
        // stops at the length and keeps the rest to itself).
        { { "--long-chunked-images" }, imagePath, "the answer ran past its Content-Length (2,999 bytes)" },
        { { "--endless" }, imagePath, "no Content-Length given" },
        { {}, "images/huge.bin", "an image of 70,000 bytes, larger than the largest a unit takes (63,487 bytes)" },
    };

    for (const auto& row : rows)
    {
        // Names the row in any failure reported by the helpers, whose own messages do not show
        // which options were in use.
        SCOPED_TRACE (row.options.joinIntoString (" ") + " " + row.path);
        const auto base = restart (row.options);

        expectFailure (download (base, row.path), "Could not download firmware file",
                       juce::String (row.why) + ": " + base.toString (false) + row.path);
        // Checked after each row, so a write that happened before the refusal is traced to the row
        // that caused it.
        EXPECT_EQ (target.loadFileAsString(), "the user's own image");
    }

    // The server is gone.
    const auto gone = restart ({});
    // The address was taken while the server was up, so it is well formed and differs from a
    // working one solely in that nothing listens there now.
    server = nullptr;
    expectFailure (download (gone, imagePath), "Could not download firmware file",
                   "no answer from " + gone.toString (false) + imagePath);

    // A whole image, also when the server sends the request on to itself.
    for (const auto& options : { juce::StringArray(), juce::StringArray { "--redirect" } })
    {
        // A redirect to the same server has to end in the same bytes as a direct answer.
        ASSERT_TRUE (download (restart (options), imagePath).wasOk());

        juce::MemoryBlock received;
        target.loadFileAsData (received);
        EXPECT_EQ (received, image);
        // Puts the known text back. Otherwise the second round would find the first round's image
        // in the file and pass even if it wrote nothing.
        ASSERT_TRUE (target.replaceWithText ("the user's own image"));
    }
}

TEST_F (FirmwareServer, RedirectsGoOnlyWhereTheServerItselfMay)
{
    juce::ValueTree catalogue ("firmwares");
    const juce::String imagePath = "images/mira_pro_ex_1.14.bin";

    // The server sends every request on to itself: followed.
    EXPECT_TRUE (varo::fetchFirmwareCatalogue (start ({ "--redirect" }), 94, catalogue).wasOk());

    // The target is given without a path: the server adds the requested one, which is why the
    // expected reasons append "/firmware.xml" or the image's path.
    struct Row
    {
        const char* target;
        const char* why;
    };

    // Refused before anything is sent there, so no request leaves this computer.
    const Row rows[] = {
        { "http://firmware.example", "plain http is only for this computer" },
        { "https://firmware.example", "no server answers under the reserved .example domain" },
        { "ftp://127.0.0.1", "it is not a web address" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.target);
        const auto base = restart ({ "--redirect-to", row.target });

        // The catalogue and the image are both tried, since each has its own failure text around
        // the same reason.
        expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue),
                       "The firmware server is currently unavailable.",
                       "refused the redirect to " + juce::String (row.target) + "/firmware.xml: " + row.why);
        expectFailure (download (base, imagePath), "Could not download firmware file",
                       "refused the redirect to " + juce::String (row.target) + "/" + imagePath + ": " + row.why);
        // A refused redirect must end the download before anything reaches the file.
        EXPECT_EQ (target.loadFileAsString(), "the user's own image");
    }

    // A failure names the address that failed, not the one first asked.
    expectFailure (download (restart ({ "--redirect-to", "http://127.0.0.1:9" }), imagePath),
                   "Could not download firmware file", "no answer from http://127.0.0.1:9/" + imagePath);

    // A server that sends every request on to itself: given up after five.
    const auto own = restart ({}).toString (false).trimCharactersAtEnd ("/");
    const auto port = own.fromLastOccurrenceOf (":", false, false);
    const auto loop = restart ({ "--port", port, "--redirect-to", own });
    // The loop closes only if the new server got the old port. On another port the redirect would
    // lead to an address where nothing listens, and the failure would be a different one.
    ASSERT_EQ (loop.toString (false).trimCharactersAtEnd ("/"), own);
    expectFailure (download (loop, imagePath), "Could not download firmware file",
                   "more than 5 redirects, the last from " + own + "/" + imagePath);
}

// A dripping server is never silent, so a time-out that starts again with every byte would not end
// the transfer. What has to stop it is a deadline for the answer as a whole.
TEST_F (FirmwareServer, ADrippingServerIsLeftAtTheDeadline)
{
    // 4 KiB of catalogue and 3,000 bytes of image at 200 bytes a second
    // would take 20 and 15 seconds.
    write ("firmware.xml", "<firmwares><!-- " + juce::String::repeatedString ("padding ", 512) +
                               "--><firmware pid=\"79\" name=\"MiraPro\" version=\"1.14\" "
                               "fw=\"images/mira_pro_ex_1.14.bin\"/></firmwares>");
    // At 200 bytes a second about 300 bytes arrive in 1.5 seconds and 2,000 in 10. Both are less
    // than the 3,000 byte image and the catalogue of over 4,096 bytes, so the deadline comes
    // before the end of the answer.
    const auto base = start ({ "--drip", "200" });
    juce::ValueTree catalogue ("firmwares");

    // The limits are a time in milliseconds and a size in bytes. The size stays at its usual
    // value, so that nothing but the shortened time can be what ends the fetch.
    expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue, { 1500, varo::catalogueLimits.maxBytes }),
                   "Error connecting to server",
                   "no complete answer within 1.5 seconds: " + base.toString (false) + "firmware.xml");
    expectFailure (download (base, "images/mira_pro_ex_1.14.bin", { 1500, varo::imageDownloadLimits().maxBytes }),
                   "Could not download firmware file", "no complete answer within 1.5 seconds");
    // By the deadline some of the image had arrived; none of it may have been written here.
    EXPECT_EQ (target.loadFileAsString(), "the user's own image");

    // The catalogue's own deadline, in real time.
    expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue), "Error connecting to server",
                   "no complete answer within 10 seconds");
}

// The size limit and the deadline give different texts, "Could not read server response" and
// "Error connecting to server", so the text shows which one ended the fetch. The second call
// allows 60 seconds but 4,096 bytes, to make sure that the size is checked while the answer
// arrives and not at the deadline.
TEST_F (FirmwareServer, AnEndlessAnswerIsNotReadPastTheLimit)
{
    const auto base = start ({ "--endless" });
    juce::ValueTree catalogue ("firmwares");

    expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue), "Could not read server response",
                   "longer than 1 MiB: " + base.toString (false) + "firmware.xml");

    // Also when a smaller limit is passed long before the deadline.
    expectFailure (varo::fetchFirmwareCatalogue (base, 79, catalogue, { 60000, 4096 }),
                   "Could not read server response", "longer than 4,096 bytes");
}

//==============================================================================
TEST (FirmwareCatalogueDocuments, TextThatIsNotStrictlyEncodedIsRefused)
{
    // A successful parse gives an empty message, so the same helper serves for both outcomes. All
    // documents are read for product 79.
    const auto read = [] (const juce::MemoryBlock& body, juce::ValueTree& catalogue)
    { return varo::parseFirmwareCatalogue (body, 79, catalogue).getErrorMessage(); };

    // Measures up to the first NUL, so it suits bodies that contain none, as those below.
    const auto bytes = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };

    // "C0 B9" once read as the digit 9: an entry for product 79 that the
    // document's bytes do not show.
    const std::pair<const char*, const char*> cases[] = {
        { "<firmwares><firmware pid=\"7\xC0\xB9\" name=\"x\" version=\"1\" fw=\"images/mira_pro_ex_1.bin\"/>"
          "</firmwares>",
          "the document is not UTF-8 (line 1, column 28: an overlong encoding (C0 B9))" },
        { "\xEF\xBB\xBF\xEF\xBB\xBF<firmwares name=\"\xC0\x80\"/>",
          "the document is not UTF-8 (line 1, column 1: a second byte order mark)" },
        { "<firmwares name=\"\xED\xA0\x80\"/>",
          "the document is not UTF-8 (line 1, column 18: a surrogate, which UTF-8 never encodes (ED A0 80))" },
    };

    // C0 B9 carries the bits of 0x39, the digit 9, in two bytes where one is enough, and ED A0 80
    // would be the surrogate D800. The columns count from 1: "<firmwares><firmware pid=\"7" is 27
    // characters, so the fault is at 28. A first byte order mark takes no column, so a second one
    // stands at column 1, and it is reported rather than the overlong encoding later in the same
    // text.
    for (const auto& [body, why] : cases)
    {
        juce::ValueTree catalogue ("firmwares");
        EXPECT_EQ (read (bytes (body), catalogue), juce::String (varo::CatalogueText::unreadable) + " (" + why + ")");
        EXPECT_EQ (catalogue.getNumChildren(), 0);
    }

    // Every hostile mapping file of the test corpus, as a catalogue.
    const auto corpus = juce::File (ORDO_TEST_DATA).getChildFile ("mappings/invalid");

    // The search goes through subfolders as well, because the kind of fault is told by the name of
    // the folder that holds the file.
    for (const auto& file : corpus.findChildFiles (juce::File::findFiles, true, "*.ordo"))
    {
        if (! file.getParentDirectory().getFileName().startsWith ("not-utf-"))
            continue;

        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock body;
        ASSERT_TRUE (file.loadFileAsData (body));
        juce::ValueTree catalogue ("firmwares");
        // The expected text stops at "UTF-", so that it fits files meant as UTF-8 and as UTF-16
        // alike.
        EXPECT_TRUE (read (body, catalogue)
                         .startsWith (juce::String (varo::CatalogueText::unreadable) + " (the document is not UTF-"));
    }

    // A catalogue in UTF-16 with its byte order mark is read as before.
    const auto utf16 = juce::String ("<firmwares><firmware pid=\"79\" name=\"MiraPro\" version=\"1.14\" "
                                     "fw=\"images/mira_pro_ex_1.14.bin\"/></firmwares>");
    juce::MemoryOutputStream encoded;
    // The stream writes shorts with the low byte first, so this becomes FF FE, the mark of
    // little-endian UTF-16, and the characters after it match it.
    encoded.writeShort ((short) 0xFEFF);
    for (const auto c : utf16)
        encoded.writeShort ((short) c);

    juce::ValueTree catalogue ("firmwares");
    // An empty message means success: refusing badly encoded text must not refuse a properly
    // marked UTF-16 document.
    EXPECT_EQ (read (encoded.getMemoryBlock(), catalogue), "");
    EXPECT_EQ (catalogue.getNumChildren(), 1);
}

TEST (FirmwareCatalogueDocuments, AProductIdIsPlainDecimal)
{
    struct Row
    {
        const char* pid; // nullptr: the element has none
        int product;
        bool listed;
    };

    // Each refused value is one that a lenient reader could turn into the product asked for.
    // "79abc" gives 79 if reading stops at the first letter, 4294967375 gives 79 if the number
    // wraps at 32 bits, and an empty or absent pid gives 0, which is why product 0 is asked for
    // there. Leading zeros are refused too, so an id has exactly one spelling.
    const Row rows[] = {
        { "79", 79, true },
        { "0", 0, true },
        { "79abc", 79, false },
        { " 79", 79, false },
        { "79 ", 79, false },
        { "+79", 79, false },
        { "079", 79, false },
        { "00", 0, false },
        { "4294967375", 79, false }, // 2^32 + 79
        { "", 79, false },
        { "", 0, false },
        { nullptr, 0, false },
        { "-79", 79, false },
        { "\xd9\xa7\xd9\xa9", 79, false }, // 79 in Arabic-Indic digits
        { "7.9e1", 79, false },
        { "0x4F", 79, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (row.pid == nullptr ? "(none)" : row.pid) + " for " +
                      juce::String (row.product));

        // Another product's entry makes every document a catalogue.
        const auto pid = row.pid == nullptr ? juce::String() : " pid=\"" + juce::String::fromUTF8 (row.pid) + "\"";
        // The pid text brings its own leading blank, and is empty for a null pid. The attribute is
        // then missing altogether, which is another case than pid=\"\".
        const auto document = "<firmwares><firmware" + pid +
                              " name=\"x\" version=\"1\" fw=\"x.bin\"/>"
                              "<firmware pid=\"94\" name=\"y\" version=\"2\" fw=\"y.bin\"/></firmwares>";
        // The size is taken in bytes, not characters: the two Arabic-Indic digits take two bytes
        // each, and a count of characters would cut the document short.
        const juce::MemoryBlock body (document.toRawUTF8(), document.getNumBytesAsUTF8());

        juce::ValueTree catalogue ("firmwares");
        const auto result = varo::parseFirmwareCatalogue (body, row.product, catalogue);

        if (row.listed)
        {
            // The entry found must be version 1, the one with the pid under test, and not version
            // 2, which belongs to product 94.
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (versionsOf (catalogue), (juce::StringArray { "1" }));
        }
        else
        {
            // The document still counts as a catalogue because of 94's entry, so the failure has
            // to be "no match" and not "unreadable".
            EXPECT_EQ (result.getErrorMessage(), varo::CatalogueText::noMatch);
            EXPECT_EQ (catalogue.getNumChildren(), 0);
        }
    }
}

// Either sign is enough: a textual content type even with an empty body, or a body that opens like
// markup even when it is announced as binary data.
TEST (FirmwareDownloads, WebPagesAreToldFromImages)
{
    struct Row
    {
        const char* type;
        const char* body;
        bool webPage;
    };

    // The first body is split after \x7f because a hex escape takes in every hex digit that
    // follows, and the E of ELF is one. The second shows that a "<" followed by control bytes is
    // not markup. Types and tags are matched in either case, and a byte order mark and blanks
    // before the tag are passed over.
    const Row rows[] = {
        { "application/octet-stream",
          "\x7f"
          "ELF\x01\x02",
          false },
        { "application/octet-stream", "<\x01\x02\x03", false },
        { "", "", false },
        { "text/html; charset=utf-8", "", true },
        { "TEXT/PLAIN", "", true },
        { "application/xhtml+xml", "", true },
        { "application/octet-stream", "<!DOCTYPE html><html>", true },
        { "application/octet-stream", "\xef\xbb\xbf \r\n\t<HTML><head>", true },
        { "application/octet-stream", "<?xml version=\"1.0\"?>", true },
        { "", "  <body>Service unavailable", true },
        { "", "<!-- busy -->", true },
    };

    for (const auto& row : rows)
    {
        juce::StringPairArray headers;
        // An empty type stands for an answer without the header, not for a header with an empty
        // value.
        if (*row.type != 0)
            headers.set ("Content-Type", row.type);

        const juce::MemoryBlock body (row.body, std::strlen (row.body));
        EXPECT_EQ (varo::isWebPage (headers, body), row.webPage) << row.type << " " << row.body;
    }
}

TEST (FirmwareDownloads, TextIsToldFromImagesThatOpenLikeIt)
{
    // Bytes are given as int because values above 127, such as 0xEF, would not fit a signed char
    // in a braced list. The rest is appended as UTF-8 without a terminating zero.
    const auto bytes = [] (std::initializer_list<int> opening, const juce::String& rest = {})
    {
        juce::MemoryOutputStream out;
        for (const auto byte : opening)
            out.writeByte ((char) byte);
        out << rest;
        return out.getMemoryBlock();
    };

    // Writes a text in UTF-16 or UTF-32, according to the width of 2 or 4 bytes, after the given
    // mark. One unit per character is enough because the texts are plain ASCII.
    const auto encoded = [] (std::initializer_list<int> mark, const juce::String& text, int width, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        for (const auto byte : mark)
            out.writeByte ((char) byte);
        // For "{", 0x7B, at width 2 the shifts are 0 then 8 in little-endian order, giving 7B 00,
        // and 8 then 0 in big-endian order, giving 00 7B.
        for (const auto c : text)
            for (int i = 0; i < width; ++i)
                out.writeByte ((char) (c >> (8 * (bigEndian ? width - 1 - i : i))));
        return out.getMemoryBlock();
    };

    // Openings a program can have, followed by what a program holds.
    juce::MemoryBlock program (600, true);
    // The same stepping pattern as the server's image, so control bytes follow soon after any
    // opening put in front.
    for (size_t i = 0; i < program.getSize(); ++i)
        program[i] = (char) (i * 11);

    // Works on a copy and overwrites just its first bytes, so each case has the full 600 bytes and
    // the shared program stays as it was.
    const auto opening = [&program] (std::initializer_list<int> first)
    {
        auto image = program;
        size_t i = 0;
        for (const auto byte : first)
            image[i++] = (char) byte;
        return image;
    };

    const juce::String json = "{\"error\": {\"code\": 503, \"message\": \"upstream unavailable\"}}\n";
    const juce::String page = "<!DOCTYPE html>\n<html><body>Busy</body></html>\n";

    // FF FE 00 00 can be read as the UTF-16 mark followed by a zero character or as the UTF-32
    // mark, and the page at width 4 must be found under the second reading. The last hand-made
    // case is UTF-32 too: 7B 00 00 00 is "{", then FF FF 11 00 is 0x11FFFF, above the highest code
    // point 0x10FFFF. An empty description means that the body may be an image.
    const std::pair<juce::MemoryBlock, const char*> cases[] = {
        { bytes ({}, json), "a JSON document" },
        { bytes ({}, " \r\n\t[{\"error\": \"busy\"}]"), "a JSON document" },
        { bytes ({ 0xEF, 0xBB, 0xBF }, json), "a JSON document" },
        { encoded ({ 0xFF, 0xFE }, json, 2, false), "a JSON document" },
        { encoded ({ 0xFF, 0xFE }, page, 2, false), "a web page" },
        { encoded ({ 0xFE, 0xFF }, page, 2, true), "a web page" },
        { encoded ({ 0xFF, 0xFE, 0x00, 0x00 }, page, 4, false), "a web page" },
        { encoded ({ 0x00, 0x00, 0xFE, 0xFF }, "Service unavailable", 4, true), "text" },
        { bytes ({ 0xEF, 0xBB, 0xBF }, "Service unavailable, please retry later."), "text" },
        // Real images may open with these bytes: 0xFF is what erased flash
        // holds. They are text for a few bytes at most.
        { opening ({ '{' }), "" },
        { opening ({ ' ', '[', '"' }), "" },
        { opening ({ 0xFF, 0xFE }), "" },
        { opening ({ 0xFE, 0xFF, '{' }), "" },
        { opening ({ 0xEF, 0xBB, 0xBF, '{' }), "" },
        { opening ({ 0xFF, 0xFE, 0x00, 0x00 }), "" },
        { opening ({ 0x00, 0x00, 0xFE, 0xFF }), "" },
        // Text up to its last bytes, where a control character or a code
        // point beyond Unicode shows it is not.
        { bytes ({}, json + "\x01"), "" },
        { bytes ({ 0xFF, 0xFE, 0x00, 0x00, 0x7B, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x11, 0x00 }), "" },
        { program, "" },
    };

    // No headers are passed, so the description rests on the bytes alone.
    for (const auto& [body, what] : cases)
        EXPECT_EQ (varo::describeNonImage ({}, body), what) << juce::String::toHexString (body.getData(), 16);
}

TEST (FirmwareDownloads, LengthsAreReadFromEveryFormOfTheHeader)
{
    // As the framework hands them over: a header without a blank after its
    // colon as a key of its own, and a header on several lines joined.
    const auto headersOf = [] (const juce::String& key, const juce::String& value)
    {
        // Keys in this array are compared without regard to case unless it is told otherwise.
        juce::StringPairArray headers;
        headers.set ("Content-Type", "application/octet-stream");
        headers.set (key, value);
        return headers;
    };

    // Two lengths stay two values, with or without a blank after the comma, so that the download
    // can see that they disagree. The Content-Range row makes sure that a header sharing just the
    // start of the name is not taken for a length.
    const std::pair<juce::StringPairArray, juce::StringArray> cases[] = {
        { headersOf ("Content-Length", "3000"), { "3000" } },   { headersOf ("content-length:3000", ""), { "3000" } },
        { headersOf ("Content-Length", "5, 7"), { "5", "7" } }, { headersOf ("CONTENT-LENGTH", "5,7"), { "5", "7" } },
        { headersOf ("Content-Range", "bytes 0-1/2"), {} },
    };

    for (const auto& [headers, lengths] : cases)
        EXPECT_EQ (varo::headerValues (headers, "Content-Length"), lengths) << headers.getDescription();
}

// The old file must survive each failed write, and neither failure nor success may leave a second
// file in the folder.
TEST (FirmwareDownloads, AnImageIsWrittenWholeOrNotAtAll)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ordo-image", {}, false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("mira_pro_ex_1.15.bin");
    ASSERT_TRUE (file.replaceWithText ("the user's own image"));

    const juce::MemoryBlock image (3000, true);

    {
        // The shortage lasts as long as this object, so the block ends before the later writes,
        // one of which has to succeed. The check below it keeps the test from passing on an
        // ordinary write.
        const ordo::testing::NoRoomForFiles full;
        ASSERT_TRUE (full.isActive());
        const auto written = varo::writeFirmwareFile (file, image);
        EXPECT_TRUE (written.getErrorMessage().startsWith ("cannot write " + file.getFullPathName() + ": "))
            << written.getErrorMessage();
    }

    EXPECT_EQ (file.loadFileAsString(), "the user's own image");
    // One entry, the image itself: a temporary file left over from the failed write would make it
    // two.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder at the path gets a reason of its own instead of whatever the system would say.
    EXPECT_EQ (varo::writeFirmwareFile (folder, image).getErrorMessage(),
               "cannot write " + folder.getFullPathName() + ": it is a folder");
    // The parent folder is missing. The reason after the colon is left open, and only the path is
    // compared.
    EXPECT_TRUE (varo::writeFirmwareFile (folder.getChildFile ("missing/x.bin"), image)
                     .getErrorMessage()
                     .startsWith ("cannot write " + folder.getChildFile ("missing/x.bin").getFullPathName() + ": "));

    ASSERT_TRUE (varo::writeFirmwareFile (file, image).wasOk());
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    EXPECT_EQ (written, image);
    // Also after success nothing but the image remains, so whatever was used for writing has been
    // moved or removed.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    folder.deleteRecursively();
}

TEST (FirmwareServerAddresses, RedirectsKeepToTheAddressRule)
{
    struct Row
    {
        const char* from;
        const char* to;
        const char* why; // empty: followed
    };

    // The third pair of the https rows shows the order of the checks: plain http to another
    // computer is refused for its host, although it also leaves https. The reason about leaving
    // https comes up only where the host would have been allowed. The doubled backslash in the
    // source is a single one in the address. EXAMPLE with a final dot is the same reserved domain,
    // so case and that dot must not hide it.
    const Row rows[] = {
        { "http://127.0.0.1:8000/a", "http://localhost:9000/b", "" },
        { "http://127.0.0.1:8000/a", "https://firmware.maker.test/b", "" },
        { "https://firmware.maker.test/a", "https://mirror.maker.test/b", "" },
        // Over https once, never down to plain http, not even to this computer.
        { "https://firmware.maker.test/a", "http://127.0.0.1/b", "it leaves https for plain http" },
        { "https://firmware.maker.test/a", "http://firmware.maker.test/b", "plain http is only for this computer" },
        { "http://127.0.0.1/a", "http://10.0.0.1/b", "plain http is only for this computer" },
        { "http://127.0.0.1/a", "http://127.0.0.1.maker.test/b", "plain http is only for this computer" },
        // Whatever follows "#" or "?" is not the host.
        { "http://127.0.0.1/a", "http://maker.test#@127.0.0.1/", "plain http is only for this computer" },
        { "http://127.0.0.1/a", "http://maker.test?@127.0.0.1/", "plain http is only for this computer" },
        { "http://127.0.0.1/a", "http://127.0.0.1\\@maker.test/", "it is not a web address" },
        { "http://127.0.0.1/a", "https://mirror.example/b", "no server answers under the reserved .example domain" },
        { "http://127.0.0.1/a", "https://EXAMPLE./b", "no server answers under the reserved .example domain" },
        { "http://127.0.0.1/a", "file:///etc/passwd", "it is not a web address" },
    };

    // An empty reason means that the redirect may be followed.
    for (const auto& row : rows)
        EXPECT_EQ (varo::redirectRefusal (row.from, row.to), row.why) << row.from << " -> " << row.to;
}

TEST (FirmwareServerAddresses, LocationsAreReadAgainstTheAddressThatSentThem)
{
    struct Row
    {
        const char* location;
        const char* resolved;
    };

    // Has a port, a folder, a file name and a query, so each row shows which of these parts the
    // location replaces.
    const char* const from = "http://127.0.0.1:8000/mira/images/x.bin?v=2";

    // "//" keeps just the scheme, and a leading "/" keeps scheme, host and port. "y.bin" replaces
    // what follows the last slash, dropping the old query with it, while "?v=3" keeps the file
    // name and replaces the query alone. Blanks around the location and the part after "#" are
    // dropped.
    const Row rows[] = {
        { "https://mirror.maker.test/y.bin", "https://mirror.maker.test/y.bin" },
        { "//mirror.maker.test/y.bin", "http://mirror.maker.test/y.bin" },
        { "/moved/x.bin", "http://127.0.0.1:8000/moved/x.bin" },
        { "y.bin", "http://127.0.0.1:8000/mira/images/y.bin" },
        { "?v=3", "http://127.0.0.1:8000/mira/images/x.bin?v=3" },
        { " /moved/x.bin#part ", "http://127.0.0.1:8000/moved/x.bin" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (varo::resolveLocation (from, row.location), row.resolved) << row.location;

    // An address without any path needs a slash put in, or the name would run into the port as
    // "8000a.bin".
    EXPECT_EQ (varo::resolveLocation ("http://127.0.0.1:8000", "a.bin"), "http://127.0.0.1:8000/a.bin");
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

    // Names are compared without regard to case or to blanks around them. Several products share
    // the start of a name, so a prefix alone is not enough: "mira_pro_x" must not take in
    // "mira_pro_xs", and "dais_m" not "dais_m+". 111 and 133 divide the "tonda_3s" names between
    // them, those with "vst" or "rallo_iii" going to 133. For 101 and for the unknown 2000 any
    // name given here fits.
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
        { "https://firmware.maker.test/mira", true },
        { "http://127.0.0.1:8000/", true },
        { "http://127.1.2.3/", true },
        { "http://localhost:5000/fw/", true },
        { "http://[::1]:8080/", true },
        { "http://firmware.example/", false },
        { "http://10.0.0.1/", false },
        { "http://127.0.0.1.evil.example/", false },
        { "ftp://127.0.0.1/", false },
        { "firmware.maker.test", false },
        { "", false },
        // Placeholders, where no server answers.
        { "https://firmware.example/mira", false },
        { "https://firmware.varo-pro-audio.example./mira/", false },
        { varo::defaultFirmwareServerBaseUrl, false },
    };

    for (const auto& row : rows)
    {
        juce::URL url;
        EXPECT_EQ (varo::checkFirmwareServerUrl (row.text, url).wasOk(), row.accepted) << row.text;

        if (row.accepted)
        {
            // Relative paths are appended to the base, so one is added where it is missing: the
            // first row, which ends in "/mira", becomes ".../mira/".
            EXPECT_TRUE (url.toString (false).endsWithChar ('/')) << row.text;
        }
    }
}

TEST (FirmwareFiles, TheServerCanBeNamedInTheUserSettings)
{
    // Only a name so far. The folder stays absent for the first checks, which is the state of a
    // user who has no settings.
    const auto configHome =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ordo-config", {}, false);
    // A variable that is not set reads as empty here and is put back as empty, which the XDG rules
    // treat as not set.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    // The built-in server is a placeholder: nothing is asked of it, and the
    // user learns how to name one, also where the upgrader fetches.
    const auto settings = varo::getUserSettingsFile();
    EXPECT_EQ (settings, configHome.getChildFile ("ordo/ordo.conf"));

    const auto howTo = "No firmware server is set: add a line \"firmware-server = URL\" to " +
                       settings.getFullPathName() + " (https, or plain http to this computer only)";
    juce::URL url;
    EXPECT_EQ (varo::getFirmwareServerBaseUrl (url).getErrorMessage(), howTo);

    juce::ValueTree catalogue ("firmwares");
    // The form without an address takes the server from the settings, so the advice has to reach
    // its caller unchanged.
    EXPECT_EQ (varo::fetchFirmwareCatalogue (79, catalogue).getErrorMessage(), howTo);

    // Also makes the missing folders above the file, which the write below depends on.
    settings.create();
    settings.replaceWithText ("# my server\nfirmware-server = http://127.0.0.1:8123/fw\n");
    ASSERT_TRUE (varo::getFirmwareServerBaseUrl (url).wasOk());
    // The comment line is passed over, and the address gets the slash at its end that the settings
    // line lacks.
    EXPECT_EQ (url.toString (false), "http://127.0.0.1:8123/fw/");

    // One address breaks the rule for plain http, the other is the built-in placeholder written
    // out by the user. Both are quoted back, which differs from the advice given when nothing is
    // set.
    for (const auto* setting : { "http://firmware.maker.test/", varo::defaultFirmwareServerBaseUrl })
    {
        settings.replaceWithText ("firmware-server = " + juce::String (setting) + "\n");
        const auto refused = varo::getFirmwareServerBaseUrl (url);
        EXPECT_TRUE (refused.getErrorMessage().startsWith ("The firmware server \"" + juce::String (setting)))
            << refused.getErrorMessage();
        // The message must also say which file the refused address came from, since that is where
        // the user has to change it.
        EXPECT_TRUE (refused.getErrorMessage().contains (settings.getFullPathName())) << refused.getErrorMessage();
    }

    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    configHome.deleteRecursively();
}

//==============================================================================
// The user's settings file is only read, and only what a settings file can
// be: one that is not is named in the failure, not taken for no setting.
namespace
{
// Gives each test an existing but empty settings folder; what stands at the path of ordo.conf, be
// it file, pipe or folder, is up to the test.
class UserSettingsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
        // The tests put things directly at the settings path, and a pipe could not be made there
        // without this folder.
        ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    }

    void TearDown() override
    {
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        configHome.deleteRecursively();
    }

    // Empty when a server was accepted, so it serves as a failure's text and as a diagnosis alike.
    juce::String refusal() const
    {
        juce::URL url;
        return varo::getFirmwareServerBaseUrl (url).getErrorMessage();
    }

    juce::String notRead() const { return "The settings file " + settings.getFullPathName() + " was not read: "; }

    // Read when the fixture is constructed, which is before SetUp changes the variable. Reading it
    // any later would save the test's own folder.
    const juce::String previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Under the test process's own home folder: each test runs in a process of its own.
    const juce::File configHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                      .getNonexistentChildFile ("ordo-config", {}, false);
    // Derived from configHome, so it has to be declared after it: members are initialised in the
    // order of declaration.
    const juce::File settings = configHome.getChildFile ("ordo/ordo.conf");
};
} // namespace

TEST_F (UserSettingsFile, OnlyARegularFileWithinTheLimitIsRead)
{
    // A server, then a comment up to the size asked for, in bytes.
    const juce::String server = "firmware-server = http://127.0.0.1:8123/fw\n";
    // The server line is ASCII, so its length in characters is its length in bytes, and the "#"
    // signs fill up the rest exactly.
    const auto ofSize = [&] (juce::int64 size)
    { return server + juce::String::repeatedString ("#", (int) (size - server.length())); };

    // The explicit "\n" keeps the line end at one byte. A longer line end would push the file over
    // the limit that it is meant to meet exactly.
    ASSERT_TRUE (settings.replaceWithText (ofSize (varo::userSettingsSizeLimit), false, false, "\n"));
    juce::URL url;
    ASSERT_TRUE (varo::getFirmwareServerBaseUrl (url).wasOk()) << refusal();
    EXPECT_EQ (url.toString (false), "http://127.0.0.1:8123/fw/");

    // One byte more is refused, although the server line at the top is the same and could have
    // been read.
    ASSERT_TRUE (settings.replaceWithText (ofSize (varo::userSettingsSizeLimit + 1), false, false, "\n"));
    EXPECT_TRUE (refusal().startsWith (notRead() + "the file is larger than ")) << refusal();
    // Clears the path, so that something of another kind can be made there.
    ASSERT_TRUE (settings.deleteFile());

    {
        // Without blocking: the guard lets a reader go on, with nothing read.
        const ordo::testing::FifoGuard fifo (settings);
        ASSERT_TRUE (fifo.wasMade());
        EXPECT_TRUE (refusal().startsWith (notRead() + "the file is a pipe (FIFO), not a regular file")) << refusal();
        // The pipe must still be there: looking at the settings may not replace or remove it.
        EXPECT_TRUE (ordo::testing::FifoGuard::isFifo (settings));
    }
    ASSERT_TRUE (settings.deleteFile());

    // A folder at the path is a fault to be named, not the same as having no settings.
    ASSERT_TRUE (settings.createDirectory().wasOk());
    EXPECT_TRUE (refusal().startsWith (notRead() + "the file is a folder")) << refusal();
}

TEST_F (UserSettingsFile, TextThatIsNotUtf8IsNamed)
{
    // E2 opens a sequence of three bytes and only two are there, on the second line. C0 AF is an
    // overlong "/", and the 41 characters up to "/f" put it at column 42. The second text is split
    // after the marks because the "f" of "firmware" would otherwise be read as part of the hex
    // escape.
    const std::pair<const char*, const char*> cases[] = {
        { "firmware-server = http://127.0.0.1:8123/fw\n\xE2\x82",
          "the file is not UTF-8 (line 2, column 1: a sequence cut short (E2 82))" },
        { "\xEF\xBB\xBF\xEF\xBB\xBF"
          "firmware-server = http://127.0.0.1:8123/fw\n",
          "the file is not UTF-8 (line 1, column 1: a second byte order mark)" },
        { "firmware-server = http://127.0.0.1:8123/f\xC0\xAFw\n",
          "the file is not UTF-8 (line 1, column 42: an overlong encoding (C0 AF))" },
    };

    for (const auto& [bytes, why] : cases)
    {
        ASSERT_TRUE (settings.replaceWithData (bytes, std::strlen (bytes)));
        // The server lines are valid by themselves, so the whole file is refused and not just the
        // line with the fault.
        EXPECT_EQ (refusal(), notRead() + why);
    }

    // The comment is 11 characters, which puts the NUL at column 12. A reader that stopped at the
    // NUL would see nothing but a comment and report that no server is set.
    const char withNul[] = "# a comment\0firmware-server = http://127.0.0.1:8123/fw\n";
    // The size comes from the array less its final zero, since strlen would stop at the NUL in the
    // middle.
    ASSERT_TRUE (settings.replaceWithData (withNul, sizeof (withNul) - 1));
    EXPECT_EQ (refusal(), notRead() + "the file is not text (line 1, column 12: a NUL character)");
}

TEST_F (UserSettingsFile, AFileThatCannotBeReadIsNamed)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000: an unreadable file cannot be made here";

    ASSERT_TRUE (settings.replaceWithText ("firmware-server = http://127.0.0.1:8123/fw\n"));
    // TearDown can still remove the file, because deleting depends on the rights to the folder and
    // not on those to the file.
    ASSERT_EQ (chmod (settings.getFullPathName().toRawUTF8(), 0), 0);
    EXPECT_TRUE (refusal().startsWith (notRead() + "the file cannot be read (")) << refusal();
}

//==============================================================================
namespace
{
// Returns the exit code, or -1 if the program could not be started, in which case the output keeps
// its old content. Standard output and errors arrive in one text, so tests look for messages
// without asking which stream they came from.
int runOrdo (const juce::StringArray& arguments, juce::String& output)
{
    // The arguments are passed as a list, so paths with blanks stay whole and no quoting is
    // needed.
    juce::StringArray command { ORDO_CLI_PATH };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    // Reading comes before waiting: a child that fills the pipe would stop until someone reads,
    // and waiting first could then last until the time runs out.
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

    // One line for each entry, with name, version and full address separated by tabs. Comparing
    // the whole text also rules out extra output.
    ASSERT_EQ (runOrdo ({ "catalogue", "--product", "94", "--server", address }, output), 0) << output;
    EXPECT_EQ (output, "MiraPro X\t2.1\t" + address + "images/mira_pro_x_2.1.bin\nMiraPro X\t2.0\t" + address +
                           "images/mira_pro_x_2.0.bin\n");

    // No match is a failure for the exit code too, so that scripts can tell it from an empty
    // success.
    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "89", "--server", address }, output), 1);
    EXPECT_TRUE (output.contains ("No firmware matches in the server, please try again manually!")) << output;

    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "79", "--server", "http://firmware.example/" }, output), 1);
    EXPECT_TRUE (output.contains ("must be an https address")) << output;

    const auto out = folder.getChildFile ("fetched.bin");
    // Entries are counted from 1, in the order in which the catalogue lists them.
    ASSERT_EQ (
        runOrdo ({ "fetch", "--product", "79", "--entry", "1", "--out", out.getFullPathName(), "--server", address },
                 output),
        0)
        << output;
    juce::MemoryBlock fetched;
    out.loadFileAsData (fetched);
    EXPECT_EQ (fetched, image);

    // Nine bytes cannot be an image: refused as the upgrade would refuse it,
    // and the image fetched before stays.
    EXPECT_EQ (runOrdo ({ "fetch", "--product", "101", "--out", out.getFullPathName(), "--server", address }, output),
               1);
    EXPECT_TRUE (output.contains ("Wrong file or cannot find this file!")) << output;
    juce::MemoryBlock kept;
    out.loadFileAsData (kept);
    EXPECT_EQ (kept, image);

    // The catalogue has a single entry for 79, so number 2 is one past the end.
    EXPECT_EQ (
        runOrdo ({ "fetch", "--product", "79", "--entry", "2", "--out", out.getFullPathName(), "--server", address },
                 output),
        1);

    // A hand-picked file must fit the product before anything is sent.
    EXPECT_EQ (runOrdo ({ "upgrade", "--product", "79", "--yes", "--file", out.getFullPathName() }, output), 1);
    // The bytes are those of 79's own image, so the refusal rests on the name "fetched.bin".
    EXPECT_TRUE (output.contains ("Not the matching firmware!")) << output;
}

// The references 155, 157 and 135 stand for 0x9B, 0x9D and 0x87, control characters above ASCII
// that some terminals obey, while 10 and 13 are the line feed and the carriage return. Escaping
// nothing but the ASCII range would miss the first three.
TEST_F (FirmwareServer, OrdoShowsWhatTheServerWroteWithoutControlCharacters)
{
    // A name that would clear the screen, set the terminal's title and forge
    // a line of ours; a version with a carriage return; an image path with a
    // line break; a name longer than any product's.
    write ("firmware.xml", "<firmwares>"
                           "<firmware pid=\"79\" name=\"Evil&#155;[2J&#157;]0;owned&#135;&#10;ordo: everything fine\""
                           " version=\"1.0&#13;ordo: everything fine\" fw=\"images/a&#10;ordo: everything fine.bin\"/>"
                           "<firmware pid=\"79\" name=\"" +
                               juce::String::repeatedString ("long ", 40) +
                               "\" version=\"2\" fw=\"images/mira_pro_ex_1.14.bin\"/>"
                               "</firmwares>");
    const auto address = start().toString (false);

    // Shared by the listing and the failure message, as server text reaches the terminal by both
    // ways.
    const auto expectNothingForged = [] (const juce::String& output)
    {
        for (const juce::juce_wchar c : { 0x1B, 0x9B, 0x9D, 0x87, 0x0D })
            EXPECT_FALSE (output.containsChar (c)) << output;

        // The words may appear inside a line, where they are plainly part of a name. At the start
        // of a line they would pass for the program's own message.
        for (const auto& line : juce::StringArray::fromLines (output))
            EXPECT_FALSE (line.startsWith ("ordo: everything fine")) << output;
    };

    juce::String output;
    ASSERT_EQ (runOrdo ({ "catalogue", "--product", "79", "--server", address }, output), 0) << output;
    expectNothingForged (output);

    // The final line end is trimmed, as it could otherwise count as one more, empty line. Exactly
    // two lines show that no name or path broke a line.
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    ASSERT_EQ (lines.size(), 2) << output;
    // Each control character becomes one "?", so 0x87 and the line feed after it give two.
    // Readable remains such as "[2J" are kept, since they do nothing without the character before
    // them.
    EXPECT_EQ (lines[0], "Evil?[2J?]0;owned??ordo: everything fine\t1.0?ordo: everything fine\t" + address +
                             "images/a?ordo: everything fine.bin");
    // The name is 40 times 5, or 200 characters. It is cut to 117 and given three dots, 120 in
    // all.
    EXPECT_EQ (lines[1], juce::String::repeatedString ("long ", 40).substring (0, 117) + "...\t2\t" + address +
                             "images/mira_pro_ex_1.14.bin");

    // The image's address, quoted back in a failure.
    const auto out = folder.getChildFile ("fetched.bin");
    // Without --entry the first entry is taken, the one whose image path has the line break.
    EXPECT_EQ (runOrdo ({ "fetch", "--product", "79", "--out", out.getFullPathName(), "--server", address }, output),
               1);
    EXPECT_TRUE (output.contains ("images/a?ordo: everything fine.bin")) << output;
    expectNothingForged (output);
    EXPECT_FALSE (out.exists());
}

TEST_F (FirmwareServer, OrdoUpgradesWithTheServersImage)
{
    const auto base = start();
    const auto dump = folder.getChildFile ("received.bin");
    // Plays the unit to be upgraded, in a process of its own, and writes the firmware it received
    // to the dump file, where the test can compare it.
    const ordo::testing::ToolProcess unit (
        ORDO_SIM_PATH,
        juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--dump-firmware", dump.getFullPathName() },
        folder.getChildFile ("root"));

    // The upgrade looks for a device, so it must not begin before the simulator says that it is
    // ready.
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&unit] { return unit.getOutput().contains ("ready"); }));

    juce::String output;
    ASSERT_EQ (runOrdo ({ "upgrade", "--product", "79", "--yes", "--server", base.toString (false) }, output), 0)
        << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;

    juce::MemoryBlock received;
    // The dump is written by another process, possibly after the upgrade command has ended.
    // Loading is tried again until it succeeds, and that attempt fills the block compared below.
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return dump.loadFileAsData (received); }));
    // Only the first 3,000 bytes are compared, so whatever follows the image in the dump does not
    // matter.
    EXPECT_EQ (juce::MemoryBlock (received.getData(), image.getSize()), image);
}

TEST_F (FirmwareServer, OrdoFetchKeepsTheUsersFile)
{
    const auto fetch = [] (const juce::URL& base, const juce::File& out, juce::String& output)
    {
        return runOrdo (
            { "fetch", "--product", "79", "--out", out.getFullPathName(), "--server", base.toString (false) }, output);
    };

    // Counts what stands in the folder besides the user's own file. The test compares counts, so
    // it needs no knowledge of what a temporary file would be called.
    const auto otherFiles = [this]
    { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") - 1; };
    juce::String output;

    // A web page in place of the image.
    EXPECT_EQ (fetch (start ({ "--web-page" }), target, output), 1);
    const auto filesBefore = otherFiles();
    EXPECT_TRUE (output.contains ("Could not download firmware file (a web page, not a firmware image: ")) << output;
    EXPECT_EQ (target.loadFileAsString(), "the user's own image");

    // A full disk.
    const auto base = restart ({});
    {
        // The server is started before the shortage begins, so that the fetch, not the server, is
        // what meets it.
        const ordo::testing::NoRoomForFiles full;
        ASSERT_TRUE (full.isActive());
        EXPECT_EQ (fetch (base, target, output), 1);
    }
    EXPECT_TRUE (output.contains ("ordo: cannot write " + target.getFullPathName() + ": ")) << output;
    // The download itself went well, so the failure must be told as one of writing and not be
    // blamed on the server.
    EXPECT_FALSE (output.contains ("Could not download firmware file")) << output;
    EXPECT_EQ (target.loadFileAsString(), "the user's own image");

    // A folder is not a file, even an empty one.
    const auto emptyFolder = folder.getChildFile ("images");
    // This is beside root and not the served images folder. It is deleted again below, since it
    // would change the count of files.
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());
    EXPECT_EQ (fetch (base, emptyFolder, output), 1);
    EXPECT_TRUE (output.contains ("is a folder, not a file")) << output;
    EXPECT_TRUE (emptyFolder.isDirectory());
    ASSERT_TRUE (emptyFolder.deleteRecursively());

    // A folder that is not there: said before any server is asked (none
    // listens at this address, which would fail otherwise).
    const auto nowhere = folder.getChildFile ("no-such-folder/image.bin");
    EXPECT_EQ (fetch (juce::URL ("http://127.0.0.1:9/"), nowhere, output), 1);
    EXPECT_TRUE (output.contains ("ordo: cannot write " + nowhere.getFullPathName() + ": the folder ")) << output;

    // No temporary file is left beside it.
    EXPECT_EQ (otherFiles(), filesBefore);

    // A whole image replaces the file.
    ASSERT_EQ (fetch (base, target, output), 0) << output;
    juce::MemoryBlock fetched;
    target.loadFileAsData (fetched);
    EXPECT_EQ (fetched, image);
    // Replacing the file leaves the count as it was, so neither a temporary file nor a copy of the
    // old image remains.
    EXPECT_EQ (otherFiles(), filesBefore);
}

TEST_F (FirmwareServer, OrdoFetchKeepsWhatStandsAtThePath)
{
    const auto base = start();
    const auto fetch = [&base] (const juce::File& out, juce::String& output)
    {
        return runOrdo (
            { "fetch", "--product", "79", "--out", out.getFullPathName(), "--server", base.toString (false) }, output);
    };
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    // Given a bare file name as the target, the link is resolved from the folder it lies in, which
    // is the case used first.
    const auto link = [&at] (const char* name, const char* linkTarget)
    { return ::symlink (linkTarget, at (name).getFullPathName().toRawUTF8()) == 0; };
    juce::String output;

    // A link to the user's image: the image it leads to is replaced, the
    // link stays.
    ASSERT_TRUE (link ("link.bin", target.getFileName().toRawUTF8()));
    ASSERT_EQ (fetch (at ("link.bin"), output), 0) << output;
    juce::MemoryBlock fetched;
    target.loadFileAsData (fetched);
    EXPECT_EQ (fetched, image);
    // The kind is that of the path itself, not of what a link leads to. A fetch that moved a new
    // file over the path would have turned the link into a regular file.
    EXPECT_EQ (ordo::testing::kindOf (at ("link.bin")), S_IFLNK);

    // A FIFO: its reader gets the image.
    ASSERT_EQ (::mkfifo (at ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    {
        // The reader has to exist before the fetch, because opening a pipe for writing normally
        // waits until someone opens it for reading.
        ordo::testing::FifoReader reader (at ("pipe"));
        EXPECT_EQ (fetch (at ("pipe"), output), 0) << output;
        EXPECT_EQ (reader.wait(), image);
        EXPECT_EQ (ordo::testing::kindOf (at ("pipe")), S_IFIFO);
    }

    // A device that takes nothing fails the fetch with the reason, and stays
    // a device.
    ASSERT_TRUE (link ("full", "/dev/full"));
    // Linux answers every write to /dev/full with "no space left", so the failure comes from the
    // write and not from the download.
    EXPECT_EQ (fetch (at ("full"), output), 1);
    EXPECT_TRUE (output.contains ("ordo: cannot write " + at ("full").getFullPathName() + ": No space left on device"))
        << output;
    // Both ends are checked: neither the link nor the device behind it may have been replaced by a
    // file.
    EXPECT_EQ (ordo::testing::kindOf (at ("full")), S_IFLNK);
    EXPECT_EQ (ordo::testing::kindOf (juce::File ("/dev/full")), S_IFCHR);

    // A socket is refused before the server is asked (none listens at this
    // address, which would fail otherwise).
    const ordo::testing::ListeningSocket socket (at ("socket"));
    ASSERT_TRUE (socket.isListening());
    EXPECT_EQ (runOrdo ({ "fetch", "--product", "79", "--out", at ("socket").getFullPathName(), "--server",
                          "http://127.0.0.1:9/" },
                        output),
               1);
    EXPECT_TRUE (output.contains ("ordo: cannot write " + at ("socket").getFullPathName() + ": it is a socket"))
        << output;
    // The refused path still holds the socket, so nothing was cleared away in preparation for a
    // write.
    EXPECT_EQ (ordo::testing::kindOf (at ("socket")), S_IFSOCK);
}

TEST_F (FirmwareServer, OrdoUpgradesWithNothingButAWholeImage)
{
    const std::pair<const char*, const char*> cases[] = {
        { "--web-page", "a web page, not a firmware image" },
        { "--json-error", "a JSON document, not a firmware image" },
        { "--utf16-page", "a web page, not a firmware image" },
    };

    const auto out = folder.getChildFile ("fetched.bin");

    for (const auto& [option, why] : cases)
    {
        SCOPED_TRACE (option);
        const auto address = restart ({ option }).toString (false);
        // Ends with this round's address, so a reason about some other address would not match.
        const auto refusal = "Could not download firmware file (" + juce::String (why) + ": " + address;

        // Refused before any device is looked for: this computer has none.
        juce::String output;
        // The exit code would be 1 for a missing device too, so the reason below is what proves
        // that the image was refused first.
        EXPECT_EQ (runOrdo ({ "upgrade", "--product", "79", "--yes", "--server", address }, output), 1);
        EXPECT_TRUE (output.contains (refusal)) << output;
        EXPECT_FALSE (output.contains ("Your firmware has been upgraded!")) << output;

        EXPECT_EQ (
            runOrdo ({ "fetch", "--product", "79", "--out", out.getFullPathName(), "--server", address }, output), 1);
        EXPECT_TRUE (output.contains (refusal)) << output;
        // The file did not exist before, and a refused download must not leave even an empty one.
        EXPECT_FALSE (out.exists());
    }
}

TEST_F (FirmwareServer, OrdoAsksNoServerWhileNoneIsSet)
{
    // The tests' own settings folder names no server, so the built-in
    // placeholder is all there is.
    const auto settings = varo::getUserSettingsFile();
    // The test makes this file later. One that is already there would name a server and void the
    // first half.
    ASSERT_FALSE (settings.exists());
    const auto out = folder.getChildFile ("fetched.bin");

    // The last two ask for a server in words but name none: one passes the built-in placeholder,
    // the other gives --server no value. Both must end in the same advice as saying nothing.
    const juce::StringArray commands[] = {
        { "catalogue", "--product", "79" },
        { "fetch", "--product", "79", "--out", out.getFullPathName() },
        { "upgrade", "--product", "79", "--yes", "--server", varo::defaultFirmwareServerBaseUrl },
        { "upgrade", "--product", "79", "--yes", "--server" },
    };

    for (const auto& command : commands)
    {
        juce::String output;
        EXPECT_EQ (runOrdo (command, output), 1) << command.joinIntoString (" ");
        EXPECT_TRUE (output.contains ("add a line \"firmware-server = URL\" to " + settings.getFullPathName()))
            << output;
        EXPECT_FALSE (out.exists());
    }

    juce::String output;
    runOrdo ({ "catalogue", "--product", "79" }, output);
    // The advice has to come first in the output, right after the program's name.
    EXPECT_TRUE (output.startsWith ("ordo: No firmware server is set: ")) << output;

    // Named in the settings, it is used.
    ASSERT_TRUE (settings.create().wasOk());
    // The first server of this test starts here, so none of the commands above could have reached
    // one by accident.
    ASSERT_TRUE (settings.replaceWithText ("firmware-server = " + start().toString (false) + "\n"));
    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "79" }, output), 0) << output;
    EXPECT_TRUE (output.startsWith ("MiraPro\t1.14\t")) << output;

    // --server without a URL means that server too, wherever it stands.
    const juce::StringArray withoutUrl[] = {
        { "upgrade", "--product", "79", "--yes", "--entry", "2", "--server" },
        { "upgrade", "--product", "79", "--server", "--entry", "2", "--yes" },
        { "upgrade", "--product", "79", "--server", "--yes", "--entry=2" },
        { "fetch", "--product", "79", "--server", "--entry", "2", "--out", out.getFullPathName() },
    };

    // The single entry makes number 2 a probe. The message about 1 entry can come only after the
    // catalogue was read, so the server of the settings was used. It also shows that the option
    // after --server was read as an option and not swallowed as an address.
    for (const auto& command : withoutUrl)
    {
        EXPECT_EQ (runOrdo (command, output), 1) << command.joinIntoString (" ");
        EXPECT_EQ (output, "ordo: the catalogue has 1 entries for this product, not 2\n")
            << command.joinIntoString (" ");
    }

    EXPECT_EQ (runOrdo ({ "catalogue", "--product", "79", "--server" }, output), 0) << output;
    EXPECT_TRUE (output.startsWith ("MiraPro\t1.14\t")) << output;
    // Later runs expect no settings here, as the check at the start of this test does.
    settings.deleteFile();
}

TEST_F (FirmwareServer, AServerThatAnswersWronglyIsNotCalledUnavailable)
{
    juce::ValueTree catalogue ("firmwares");
    const auto catalogueOf = [] (const juce::URL& base) { return base.toString (false) + "firmware.xml"; };

    // Redirects that go round: the server is there.
    const auto first = start();
    // Taken while the first server runs, as restart() stops it and frees the port for the next
    // one.
    const auto port = juce::URL (first.toString (false)).getPort();
    const auto looping = restart ({ "--port", juce::String (port), "--redirect-to", first.toString (false) });
    expectFailure (varo::fetchFirmwareCatalogue (looping, 79, catalogue), "Could not read server response",
                   "more than 5 redirects, the last from " + catalogueOf (looping));

    // A web page where the catalogue should be, served as XML and opening
    // like any XML document: it has elements, but no entry.
    server = nullptr;
    write ("firmware.xml", "<?xml version=\"1.0\"?>\n<html><head><title>Down for maintenance</title></head>"
                           "<body><p>Soon</p></body></html>");
    const auto page = start();
    expectFailure (varo::fetchFirmwareCatalogue (page, 79, catalogue), "Could not read server response",
                   "not a catalogue document: " + catalogueOf (page));

    // Something that takes the connection and answers in another protocol.
    juce::StreamingSocket listener;
    // Port 0 lets the system choose a free one, which is asked for below to build the address.
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    // Written by the test and read by the other thread, hence atomic.
    std::atomic<bool> done { false };
    std::thread other (
        [&]
        {
            // Each client is sent its 15 bytes, 13 characters and the line end, and the connection
            // closes as the pointer goes out of scope. It loops because the fetch might connect
            // more than once.
            while (! done)
                if (std::unique_ptr<juce::StreamingSocket> client { listener.waitForNextConnection() })
                    client->write ("SSH-2.0-other\r\n", 15);
        });

    const juce::URL notHttp ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/");
    // The connection succeeded, so the server is not called unavailable; what failed is reading
    // the answer as HTTP.
    expectFailure (varo::fetchFirmwareCatalogue (notHttp, 79, catalogue), "Could not read server response",
                   "no HTTP answer from " + catalogueOf (notHttp));
    EXPECT_EQ (catalogue.getNumChildren(), 0);

    // The order matters. The flag comes first, so that the thread leaves its loop once closing the
    // listener ends its wait. Joining before closing could wait for ever for another connection.
    // After this the port has no listener, which the last check needs, as it asks the same address
    // again.
    done = true;
    listener.close();
    other.join();

    // Nothing at all listening: that is unavailable.
    expectFailure (varo::fetchFirmwareCatalogue (notHttp, 79, catalogue),
                   "The firmware server is currently unavailable.", "no answer from " + catalogueOf (notHttp));
}
