#include "FuzzTarget.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

/*  Arbitrary bytes as a mapping file, loaded as Load File loads it: through
    the device model, created once for the whole run.

    A refused file must leave the model as it was (its current mode, the four
    mapping documents and the user message table) and say "Could not load
    mapping data". An accepted file must become its mode's document and the
    current one, leave the other modes alone, pass every load rule again when
    it is written and read back, and program the unit exactly as a clean
    mapping of the same messages, built with the editor's own edits, would:
    the unit sees only the stream.
*/
namespace
{
/** A folder of this run for the settings and the files, removed at exit. */
struct Workspace
{
    Workspace()
    {
        folder.createDirectory();
        setSettingsRootOverride (folder.getChildFile ("settings"));
    }

    ~Workspace() { folder.deleteRecursively(); }

    // Under $TMPDIR: scripts/fuzz.sh points it into the build folder, where
    // a crashed run leaves its folder behind.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("ordo-fuzz-mapping-load-" + juce::String (::getpid()));
    const juce::File input = folder.getChildFile ("input.ordo");
    const juce::File written = folder.getChildFile ("written.ordo");
};

Workspace& workspace()
{
    static Workspace instance;
    return instance;
}

/** The device model, created at the first input. It is deleted at exit,
    before the folder goes and before the framework counts leaked objects.
*/
MiraProX& deviceModel()
{
    static auto* const model = []
    {
        workspace();
        auto* created = MiraProX::getInstance();
        std::atexit (
            []
            {
                MiraProX::deleteInstance();
                // The settings store's timer thread, left by the save.
                juce::DeletedAtShutdown::deleteAll();
            });
        return created;
    }();

    return *model;
}

/** What a refused file must leave as it was. */
struct ModelState
{
    explicit ModelState (MiraProX& model)
        : mode (model.getCurrentMode())
        , userTable (userMessageTable)
    {
        for (int m = 0; m < numEditableModes; ++m)
            documents[(size_t) m] = model.getModeMap (m).createCopy();
    }

    bool documentsEqual (MiraProX& model, int except = -1) const
    {
        for (int m = 0; m < numEditableModes; ++m)
            if (m != except && ! model.getModeMap (m).isEquivalentTo (documents[(size_t) m]))
                return false;

        return true;
    }

    eControlMode mode;
    MessageTable userTable;
    std::array<juce::ValueTree, numEditableModes> documents;
};

bool sameStream (const MappingStream& a, const MappingStream& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i].message;
        const auto& y = b[i].message;

        if (a[i].paced != b[i].paced || x.getRawDataSize() != y.getRawDataSize() ||
            std::memcmp (x.getRawData(), y.getRawData(), (size_t) x.getRawDataSize()) != 0)
            return false;
    }

    return true;
}

/** The mapping of the mode that the editor makes from a fresh one, giving
    every control of a user-defined mapping the loaded control's message
    through the three boxes' edits. In the preset modes the editor changes
    nothing: a loaded file must hold the fresh mapping's messages.
*/
juce::ValueTree cleanMappingLike (const juce::ValueTree& loaded, int mode)
{
    auto clean = createMapping (mode);

    if (mode != modeUserDefined)
        return clean;

    for (int id = 1; id <= numControls; ++id)
    {
        const auto source = findControl (loaded, id);
        ORDO_FUZZ_REQUIRE (source.isValid());
        ORDO_FUZZ_REQUIRE (source[MappingIds::chan].isInt() && source[MappingIds::value].isInt());

        const auto typeCode = typeCodeOf (parseMidiTypeKey (source[MappingIds::type].toString()));
        const auto control = findControl (clean, id);

        ORDO_FUZZ_REQUIRE (setControlMessageType (control, typeCode));
        ORDO_FUZZ_REQUIRE (setControlChannel (control, static_cast<int> (source[MappingIds::chan])));
        ORDO_FUZZ_REQUIRE (setControlNumber (control, static_cast<int> (source[MappingIds::value])));
    }

    return clean;
}

void checkAccepted (MiraProX& model, const ModelState& before)
{
    const auto loaded = model.getCurrentMap();
    const auto mode = getMappingMode (loaded);

    ORDO_FUZZ_REQUIRE (juce::isPositiveAndBelow ((int) mode, numEditableModes));
    ORDO_FUZZ_REQUIRE (model.getCurrentMode() == mode);
    ORDO_FUZZ_REQUIRE (loaded == model.getModeMap (mode));
    ORDO_FUZZ_REQUIRE (before.documentsEqual (model, mode));

    if (mode != modeUserDefined)
        ORDO_FUZZ_REQUIRE (userMessageTable == before.userTable);

    // The model holds what reading the file gives.
    juce::ValueTree read;
    ORDO_FUZZ_REQUIRE (readMappingFile (workspace().input, read).wasOk());
    ORDO_FUZZ_REQUIRE (read.isEquivalentTo (loaded));

    // Saved and loaded again, it is the same document.
    ORDO_FUZZ_REQUIRE (writeMappingFile (loaded, workspace().written).wasOk());
    juce::ValueTree reread;
    const auto rereadResult = readMappingFile (workspace().written, reread);
    ORDO_FUZZ_REQUIRE (rereadResult.wasOk());
    ORDO_FUZZ_REQUIRE (reread.isEquivalentTo (loaded));

    // The unit gets what a clean mapping of the same messages sends.
    const auto tableAfterLoad = userMessageTable;
    MappingStream loadedStream;
    ORDO_FUZZ_REQUIRE (buildMappingStream (loaded, model.getDeviceId(), loadedStream).wasOk());

    const auto clean = cleanMappingLike (loaded, mode);
    MappingStream cleanStream;
    ORDO_FUZZ_REQUIRE (buildMappingStream (clean, model.getDeviceId(), cleanStream).wasOk());

    ORDO_FUZZ_REQUIRE (sameStream (loadedStream, cleanStream));
    ORDO_FUZZ_REQUIRE (userMessageTable == tableAfterLoad);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& model = deviceModel();
    auto& files = workspace();

    ORDO_FUZZ_REQUIRE (files.input.replaceWithData (data, size));

    const ModelState before (model);
    const auto result = model.loadMapping (files.input);

    if (result.failed())
    {
        ORDO_FUZZ_REQUIRE (result.getErrorMessage().startsWith ("Could not load mapping data"));
        ORDO_FUZZ_REQUIRE (model.getCurrentMode() == before.mode);
        ORDO_FUZZ_REQUIRE (before.documentsEqual (model));
        ORDO_FUZZ_REQUIRE (userMessageTable == before.userTable);
        return 0;
    }

    checkAccepted (model, before);
    return 0;
}
