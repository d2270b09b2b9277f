#include "model/EditHistory.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"
#include "platform/CommandLineFiles.h"
#include "tools/mira-sim/MappingStreamDecoder.h"
#include "vocabulary/ControlDisplayText.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

/*  What the screen shows is what a saved file keeps and what the unit gets,
    whatever the user does.

    Random sequences of what a user can do in the editor (choose a mode,
    select a control, edit it in the three boxes, press R, save, load a saved
    file, a file of any mode, a hand-edited or a refused one, have a second
    start hand a file over, switch the layout, undo, redo) run against the
    device model, through the calls the editor makes. After every step, for
    each of the 108 controls of the current mode, three views must agree:

    - the screen: the control's text and the selections of the three boxes;
    - the file: the control in the file that Save File writes;
    - the unit: the control as the simulated unit's decoder rebuilds it from
      the stream that Send Data sends.

    A failing sequence is shrunk to the shortest one that still fails, and
    that is what the test prints.
*/
namespace
{
enum class Step
{
    chooseMode,
    select,
    setType,
    setChannel,
    setNumber,
    reset,
    save,
    load,
    loadModeFile,
    loadHandEdited,
    loadRefused,
    handOver,
    switchLayout,
    undo,
    redo
};

/** One user action; a and b are raw random numbers that the action reads as
    it needs (a mode, a control, an item, a file, a kind of hand edit).
*/
struct Action
{
    Step step;
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
};

const char* nameOf (Step step)
{
    switch (step)
    {
        case Step::chooseMode: return "choose mode";
        case Step::select: return "select";
        case Step::setType: return "set type item";
        case Step::setChannel: return "set channel item";
        case Step::setNumber: return "set number item";
        case Step::reset: return "press R";
        case Step::save: return "Save File";
        case Step::load: return "Load File (a saved file)";
        case Step::loadModeFile: return "Load File (a file of a mode)";
        case Step::loadHandEdited: return "Load File (a hand-edited file)";
        case Step::loadRefused: return "Load File (a file it refuses)";
        case Step::handOver: return "a second start hands over a file";
        case Step::switchLayout: return "click the product picture";
        case Step::undo: return "Ctrl+Z";
        case Step::redo: return "Ctrl+Shift+Z";
    }

    return "?";
}

/** A control's message as one of the three views has it. */
struct Message
{
    int typeCode = 0;
    int channel = 0;
    int number = 0;

    bool operator== (const Message&) const = default;
};

std::string describe (const Message& m)
{
    std::ostringstream out;
    out << "type " << m.typeCode << ", channel " << m.channel << ", number " << m.number;
    return out.str();
}

int typeCodeOfText (const juce::String& text)
{
    // As a file is read: the empty text is a note.
    return text.isEmpty() ? TypeCode::noteOn : typeCodeOf (parseMidiTypeKey (text));
}

Message messageOf (const juce::ValueTree& control)
{
    return { typeCodeOfText (control[MappingIds::type].toString()), static_cast<int> (control[MappingIds::chan]),
             static_cast<int> (control[MappingIds::value]) };
}

Message messageOf (const juce::XmlElement& control)
{
    return { typeCodeOfText (control.getStringAttribute ("type")), control.getIntAttribute ("chan"),
             control.getIntAttribute ("value") };
}

/** The control's text as the screen must show it for that message. */
juce::String expectedText (int mode, int id, const Message& message)
{
    const auto kind = kindOfControl (id);

    if (mode == modeProTools)
        return assignmentNameOf (mode, kind, message.number);

    if (mode == modeLogic && message.typeCode == TypeCode::noteOn)
        return assignmentNameOf (mode, kind, message.number);

    switch (message.typeCode)
    {
        case TypeCode::noteOn: return noteName (message.number);
        case TypeCode::controlChange: return "CC" + juce::String (message.number);
        case TypeCode::programChange: return "PC" + juce::String (message.number);
        case TypeCode::pitchBend: return "PB." + juce::String (message.channel);
        default: return "eMidiType";
    }
}

/** The controls of a mapping by id, whatever their order. */
std::map<int, juce::ValueTree> controlsById (const juce::ValueTree& map)
{
    std::map<int, juce::ValueTree> byId;
    for (const auto& control : map.getChildWithName (MappingIds::controls))
        byId.emplace (idOfControl (control), control);
    return byId;
}

/** Everything an action on the mappings may change, and what undo and redo
    must give back exactly.
*/
struct ModelState
{
    juce::String modes;             // the four documents and the current mode
    std::vector<Message> userTable; // what the unit gets from each record of the user table

    bool operator== (const ModelState& other) const { return modes == other.modes && userTable == other.userTable; }
};

/** Controls the compact layout hides: the transport and function area. */
bool hiddenInCompactLayout (int id)
{
    return (id >= 41 && id <= 90) || id == 99 || id == 108;
}

//==============================================================================
/** One run of the editor's state: the device model, the selection, the
    layout and the files the user saved.
*/
class EditorSession
{
public:
    explicit EditorSession (const juce::File& folderToUse)
        : folder (folderToUse)
    {
        model.setDeviceId (79);
    }

    /** Carries out the action as the editor would; false when the user could
        not have done it (nothing happens then).
    */
    bool perform (const Action& action, std::string& note)
    {
        const auto mode = (int) model.getCurrentMode();

        switch (action.step)
        {
            case Step::chooseMode:
                model.setCurrentMode ((int) (action.a % numEditableModes));
                note = modeKeyText ((int) (action.a % numEditableModes)).toStdString();
                return true;

            case Step::select:
            {
                const auto id = (int) (action.a % numControls) + 1;
                note = "control " + std::to_string (id);

                if (compact && hiddenInCompactLayout (id))
                    return false; // not on the screen

                selectedId = id;
                return true;
            }

            case Step::setType:
            case Step::setChannel:
            case Step::setNumber:
            {
                // The boxes are enabled only in the user-defined mode, with a
                // control selected.
                if (mode != modeUserDefined || selectedId == 0)
                    return false;

                auto control = findControl (model.getCurrentMap(), selectedId);
                const auto choices = controlEditorChoices (mode, selectedId, kindOfControl (selectedId),
                                                           static_cast<int> (control[MappingIds::value]));
                const auto& box = action.step == Step::setType
                                      ? choices.type
                                      : (action.step == Step::setChannel ? choices.channel : choices.number);
                const auto item = (int) (action.b % (unsigned) box.items.size());
                const auto value = box.values[item];
                note = "control " + std::to_string (selectedId) + ", item " + box.items[item].toStdString();

                bool done = false;
                changeMappings ("edit",
                                [&]
                                {
                                    if (action.step == Step::setType)
                                        done = setControlMessageType (control, value);
                                    else if (action.step == Step::setChannel)
                                        done = setControlChannel (control, value);
                                    else
                                        done = setControlNumber (control, value);
                                });
                return done;
            }

            case Step::reset: changeMappings ("reset", [&] { model.resetCurrentMapping(); }); return true;

            case Step::save:
            {
                const auto file = folder.getChildFile ("saved-" + juce::String (saved.size()) + ".ordo");
                note = file.getFileName().toStdString();

                if (model.saveMapping (file).failed())
                    return false;

                saved.push_back ({ file, model.getCurrentMap().toXmlString() });
                return true;
            }

            case Step::load:
            {
                if (saved.empty())
                    return false;

                const auto& savedFile = saved[action.a % saved.size()];
                const auto& file = savedFile.file;
                const auto& document = savedFile.document;
                note = file.getFileName().toStdString();

                if (loadFile (file, note).failed())
                {
                    note += ": refused a file it wrote itself";
                    loadedBack = false;
                    return true;
                }

                // Nothing is lost on the way through a file.
                loadedBack = model.getCurrentMap().toXmlString() == document;
                if (! loadedBack)
                    note += ": came back different";
                return true;
            }

            case Step::loadModeFile: return loadModeFile (action, note);

            case Step::loadHandEdited: return loadHandEdited (action, note);

            case Step::loadRefused: return loadRefused (action, note);

            case Step::handOver: return handOver (action, note);

            case Step::undo:
            case Step::redo: return undoOrRedo (action.step == Step::undo, note);

            case Step::switchLayout:
                compact = ! compact;
                model.setDeviceId (compact ? 89 : 79);

                if (compact && hiddenInCompactLayout (selectedId))
                    selectedId = 0;
                return true;
        }

        return false;
    }

    /** Why the three views disagree; nothing when they agree. */
    std::optional<std::string> disagreement()
    {
        if (! loadedBack)
            return "a saved file did not load back as it was saved, or undo or redo gave back other mappings";

        const auto mode = (int) model.getCurrentMode();
        const auto map = model.getCurrentMap();

        // The user table is what the unit gets for the user-defined mapping,
        // in every mode, not only while it is shown.
        auto user = controlsById (model.getModeMap (modeUserDefined));
        for (int id = 1; id <= numControls; ++id)
        {
            const auto& record = userMessageTable[(size_t) id - 1];
            const Message table { record.typeCode, (record.status & 0x0F) + 1, record.number };
            const auto document = messageOf (user[id]);

            if (table != document)
                return "control " + std::to_string (id) + ": the user table has " + describe (table) +
                       ", the user-defined mapping " + describe (document);
        }

        // The file.
        const auto file = folder.getChildFile ("check.ordo");
        if (model.saveMapping (file).failed())
            return std::string ("Save File failed");

        const auto xml = juce::XmlDocument::parse (file);
        if (xml == nullptr)
            return std::string ("the saved file is not XML");

        std::map<int, const juce::XmlElement*> fileControls;
        if (auto* controls = xml->getChildByName ("controls"))
            for (auto* control : controls->getChildWithTagNameIterator ("control"))
                fileControls[control->getIntAttribute ("id")] = control;

        if (xml->getStringAttribute ("mode") != modeKeyText (mode) ||
            xml->getStringAttribute ("name") != modeDisplayName (mode) || xml->getAttributeName (0) != "mode")
            return "the file's map says mode \"" + xml->getStringAttribute ("mode").toStdString() + "\", name \"" +
                   xml->getStringAttribute ("name").toStdString() + "\" in mode " + modeKeyText (mode).toStdString();

        // The unit.
        MappingStream stream;
        const auto built = buildMappingStream (map, model.getDeviceId(), stream);
        if (built.failed())
            return "Send Data fails: " + built.getErrorMessage().toStdString();

        std::vector<MappingStreamDecoder::Report> reports;
        MappingStreamDecoder decoder ([&] (const auto& report) { reports.push_back (report); });
        double time = 0.0;
        for (const auto& item : stream)
        {
            auto message = item.message;
            message.setTimeStamp (time += 0.0025);
            decoder.handleMessage (message);
        }

        if (reports.size() != 1 || ! reports[0].complete || reports[0].mode != mode)
            return std::string ("the unit did not take the stream");

        auto unitControls = controlsById (reports[0].mapping);
        auto controls = controlsById (map);

        for (int id = 1; id <= numControls; ++id)
        {
            const auto where = "control " + std::to_string (id) + " in " + modeKeyText (mode).toStdString() + ": ";
            const auto kind = kindOfControl (id);
            const auto& control = controls[id];
            const auto documentValue = static_cast<int> (control[MappingIds::value]);
            const auto text = controlDisplayText (mode, id, kind, documentValue);
            const auto choices = controlEditorChoices (mode, id, kind, documentValue, false);

            if (fileControls.count (id) == 0)
                return where + "not in the file";

            const auto inFile = messageOf (*fileControls[id]);
            const auto inUnit = messageOf (unitControls[id]);

            if (mode == modeProTools)
            {
                // HUI: a control is its function. The unit and the file carry
                // its number; the screen names it (buttons also select it in
                // the number box).
                if (inFile.number != inUnit.number)
                    return where + "the file has function " + std::to_string (inFile.number) + ", the unit " +
                           std::to_string (inUnit.number);

                if (text != expectedText (mode, id, inFile))
                    return where + "the screen shows \"" + text.toStdString() + "\", the file has function " +
                           std::to_string (inFile.number) + " (\"" + expectedText (mode, id, inFile).toStdString() +
                           "\")";

                // The list of HUI button functions stops at 107, so buttons 89
                // and 90 (functions 112 and 111) show no selection there; the
                // box must never show another function.
                const auto listed = choiceIndexOf (mode, kind, inFile.number) >= 0;
                if (kind == kindButton && listed && choices.number.selectedValue() != inFile.number)
                    return where + "the number box selects " + std::to_string (choices.number.selectedValue()) +
                           ", the file has " + std::to_string (inFile.number);

                continue;
            }

            const Message onScreen { choices.type.selectedValue(), choices.channel.selectedValue(),
                                     choices.number.selectedValue() };

            if (inFile != inUnit || inFile != onScreen)
                return where + "the screen has " + describe (onScreen) + ", the file " + describe (inFile) +
                       ", the unit " + describe (inUnit);

            if (text != expectedText (mode, id, inFile))
                return where + "the screen shows \"" + text.toStdString() + "\" for " + describe (inFile);
        }

        return std::nullopt;
    }

private:
    /** A saved file (or, before any save, a factory file of a mode) changed
        by hand as a user might, then loaded. A refused file changes nothing.
    */
    bool loadHandEdited (const Action& action, std::string& note)
    {
        juce::String text;

        if (saved.empty())
        {
            const auto map = model.getModeMap ((int) (action.a % numEditableModes));
            text = map.createXml()->toString();
        }
        else
        {
            text = saved[action.a % saved.size()].file.loadFileAsString();
        }

        auto lines = juce::StringArray::fromLines (text);
        const auto controlLine = [&] (int id)
        {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains ("<control id=\"" + juce::String (id) + "\""))
                    return i;
            return -1;
        };
        const auto setAttribute = [&] (int id, const juce::String& name, const juce::String& value)
        {
            const auto i = controlLine (id);
            if (i < 0)
                return;
            auto element = juce::parseXML (lines[i]);
            element->setAttribute (name, value);
            lines.set (i, "    " + element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));
        };

        const auto id = (int) (action.b % numControls) + 1;
        // Attribute values a hand edit may write, good and bad.
        const std::pair<const char*, std::array<const char*, 6>> attributes[] = {
            { "type", { "note", "cc", "program", "pitch", "", "Note" } },
            { "chan", { "1", "16", "016", "0", "17", "x" } },
            { "value", { "0", "127", "060", "128", "-1", "7" } },
        };

        switch (action.c % 8)
        {
            case 0:
                note = "id of control " + std::to_string (id) + " with a leading zero";
                if (const auto i = controlLine (id); i >= 0)
                    lines.set (
                        i, lines[i].replace ("id=\"" + juce::String (id) + "\"", "id=\"0" + juce::String (id) + "\""));
                break;
            case 1:
            case 2:
            case 3:
            {
                const auto& [name, choices] = attributes[action.c % 8 - 1];
                const auto* value = choices[action.a % choices.size()];
                note = std::string (name) + " \"" + value + "\" on control " + std::to_string (id);
                setAttribute (id, name, value);
                break;
            }
            case 4:
                note = "no mode";
                for (int i = 0; i < lines.size(); ++i)
                    if (lines[i].startsWith ("<map "))
                        lines.set (i, "<map name=\"Logic\">");
                break;
            case 5:
            {
                note = "mode \"" + modeKeyText ((int) (action.a % numEditableModes)).toStdString() + "\"";
                for (int i = 0; i < lines.size(); ++i)
                    if (lines[i].startsWith ("<map "))
                        lines.set (i, "<map mode=\"" + modeKeyText ((int) (action.a % numEditableModes)) + "\">");
                break;
            }
            case 6:
            {
                note = "control " + std::to_string (id) + " moved to the end";
                if (const auto i = controlLine (id); i >= 0)
                {
                    const auto line = lines[i];
                    lines.remove (i);
                    lines.insert (controlLine (numControls + 1) < 0 ? lines.indexOf ("  </controls>") : i, line);
                }
                break;
            }
            default:
                note = "control " + std::to_string (id) + " with its attributes reversed";
                if (const auto i = controlLine (id); i >= 0)
                {
                    auto element = juce::parseXML (lines[i]);
                    juce::XmlElement reversed ("control");
                    for (int k = element->getNumAttributes(); --k >= 0;)
                        reversed.setAttribute (element->getAttributeName (k), element->getAttributeValue (k));
                    lines.set (i, "    " +
                                      reversed.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));
                }
                break;
        }

        const auto file = folder.getChildFile ("edited-" + juce::String (numEdited++) + ".ordo");
        file.replaceWithText (lines.joinIntoString ("\n"));

        loadFile (file, note);
        return true;
    }

    /** A mapping file of a mode, which may be another mode than the current
        one: the editor's own document of that mode (a file equal to what it
        replaces), the mode's factory mapping, or for the user-defined mode
        one with a control changed.
    */
    juce::File writeModeFile (const Action& action, const juce::File& file, std::string& note)
    {
        const auto mode = (int) (action.a % numEditableModes);
        juce::ValueTree document;

        if (action.b % 3 == 0)
        {
            note = "the editor's own " + modeKeyText (mode).toStdString() + " mapping";
            document = model.getModeMap (mode).createCopy();
        }
        else
        {
            // Building a factory mapping rewrites the process-wide tables,
            // which are the editor's and must stay as they are.
            const auto tables = std::make_pair (userMessageTable, mcpMessageTable);
            document = createMapping (mode);
            std::tie (userMessageTable, mcpMessageTable) = tables;
            note = "the factory " + modeKeyText (mode).toStdString() + " mapping";

            if (action.b % 3 == 2 && mode == modeUserDefined)
            {
                const auto id = (int) (action.c % numControls) + 1;
                findControl (document, id).setProperty (MappingIds::chan, (int) (action.c % 16) + 1, nullptr);
                note += ", control " + std::to_string (id) + " on channel " + std::to_string (action.c % 16 + 1);
            }
        }

        if (writeMappingFile (document, file).failed())
            ADD_FAILURE() << "could not write " << file.getFullPathName();

        return file;
    }

    bool loadModeFile (const Action& action, std::string& note)
    {
        const auto file =
            writeModeFile (action, folder.getChildFile ("mode-" + juce::String (numEdited++) + ".ordo"), note);
        loadFile (file, note);
        return true;
    }

    /** A file that Load File refuses: it changes nothing, and is no step. */
    bool loadRefused (const Action& action, std::string& note)
    {
        auto file = folder.getChildFile ("refused-" + juce::String (numEdited++) + ".ordo");

        switch (action.a % 4)
        {
            case 0:
                note = "not XML";
                file.replaceWithText ("not xml");
                break;
            case 1: note = "no such file"; break;
            case 2:
                note = "a folder";
                file.createDirectory();
                break;
            default:
            {
                // A preset mode's mapping can only be its own.
                auto document = model.getModeMap (modeLogic).createCopy();
                findControl (document, 1).setProperty (MappingIds::value, 1, nullptr);
                writeMappingFile (document, file);
                note = "a logic mapping with another message";
                break;
            }
        }

        if (loadFile (file, note).wasOk())
        {
            note += ": taken";
            loadedBack = false;
        }

        return true;
    }

    /** A second start names a file relative to its own working folder and
        hands it over as the editor does; the running editor reads the line
        and loads each file through Load File.
    */
    bool handOver (const Action& action, std::string& note)
    {
        const auto startFolder = folder.getChildFile ("second start");
        startFolder.createDirectory();
        const auto name = "it's \"live\" -b " + juce::String (numEdited++) + ".ordo";

        if (action.b % 4 == 3)
            note = "a name of no file";
        else
            writeModeFile (action, startFolder.getChildFile (name), note);

        juce::StringArray words { "--" };
        for (const auto& file : ordo::CommandLineFiles::filesIn ({ name }, startFolder))
            words.add (file.getFullPathName());

        const auto line = ordo::CommandLineFiles::join (words);
        const auto files = ordo::CommandLineFiles::filesIn (ordo::CommandLineFiles::split (line),
                                                            juce::File::getCurrentWorkingDirectory());

        if (files.size() != 1 || files[0] != startFolder.getChildFile (name))
        {
            note += ": the running editor read another file from the line";
            loadedBack = false;
            return true;
        }

        loadFile (files[0], note);
        return true;
    }

    /** Load File as the editor does it: a file taken is one step whatever it
        changed, with the whole state before and after; a refused one changes
        nothing and is no step.
    */
    juce::Result loadFile (const juce::File& file, std::string& note)
    {
        const auto before = stateNow();
        const auto loaded = history.loadFile ("Load File", file);

        if (loaded.wasOk())
        {
            stepsUndone.clear();
            stepsDone.push_back ({ before, stateNow() });
            return loaded;
        }

        note += " (refused)";

        if (stateNow() != before)
        {
            note += " but changed the model";
            loadedBack = false;
        }

        return loaded;
    }

    ModelState stateNow() const
    {
        // Only the low half of a record's status byte is read: its high half
        // is not part of the message (the factory table's has other values
        // than a rewritten record's).
        ModelState state { model.getModes().toXmlString(), {} };
        for (const auto& record : userMessageTable)
            state.userTable.push_back ({ record.typeCode, (record.status & 0x0F) + 1, record.number });
        return state;
    }

    /** One user action on the mappings, through the edit history as the
        editor does it. The test keeps its own record of what each action
        changed, to know what undo and redo must give back.
    */
    void changeMappings (const char* name, const std::function<void()>& change)
    {
        const auto before = stateNow();
        const auto documentsBefore = documentsOf (model.getModes());

        history.perform (name, change);

        if (documentsOf (model.getModes()) != documentsBefore)
        {
            stepsUndone.clear();
            stepsDone.push_back ({ before, stateNow() });
        }
    }

    /** Undo or redo: the mappings, the current mode and the user table are
        what they were before (or after) the action taken back (or done
        again), and with nothing to take back (or do again) nothing changes.
    */
    bool undoOrRedo (bool isUndo, std::string& note)
    {
        auto& from = isUndo ? stepsDone : stepsUndone;
        auto& to = isUndo ? stepsUndone : stepsDone;
        const auto before = stateNow();
        const auto worked = isUndo ? history.undo() : history.redo();

        if (from.empty())
        {
            note = "nothing to " + std::string (isUndo ? "undo" : "redo");

            if (worked || stateNow() != before)
            {
                note += ", but the mappings changed";
                loadedBack = false;
            }

            return true;
        }

        const auto step = from.back();
        from.pop_back();
        to.push_back (step);

        const auto& expected = isUndo ? step.before : step.after;
        const auto now = stateNow();

        if (! worked || now != expected)
        {
            note = std::string (isUndo ? "undo" : "redo") + " did not give back the " +
                   (now.modes != expected.modes ? "mappings and mode " : "user table ") +
                   (isUndo ? "before" : "after") + " the action";

            for (int id = 1; id <= numControls; ++id)
                if (now.userTable[(size_t) id - 1] != expected.userTable[(size_t) id - 1])
                {
                    note += " (control " + std::to_string (id) + ")";
                    break;
                }

            loadedBack = false;
        }

        if (compact && hiddenInCompactLayout (selectedId))
            selectedId = 0;

        return true;
    }

    /** The four documents without the current mode, which a mode change alone changes. */
    static std::vector<juce::String> documentsOf (const juce::ValueTree& modes)
    {
        std::vector<juce::String> documents;
        for (const auto& map : modes)
            documents.push_back (map.toXmlString());
        return documents;
    }

    struct StepTaken
    {
        ModelState before, after;
    };

    struct SavedFile
    {
        juce::File file;
        juce::String document;
    };

    juce::File folder;
    std::unique_ptr<MiraProX> ownModel = MiraProX::createWithoutSettings();
    MiraProX& model = *ownModel;
    EditHistory history { model };
    std::vector<StepTaken> stepsDone, stepsUndone;
    int selectedId = 0;
    bool compact = false;
    bool loadedBack = true;
    int numEdited = 0;
    std::vector<SavedFile> saved;
};

//==============================================================================
using Sequence = std::vector<Action>;

/** Runs a sequence from a fresh start; the index of the step after which
    the views disagree and why, or nothing.
*/
std::optional<std::pair<size_t, std::string>> firstFailure (const Sequence& sequence, std::vector<std::string>* notes)
{
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    folder.createDirectory();

    std::optional<std::pair<size_t, std::string>> failure;
    {
        EditorSession session (folder);

        for (size_t i = 0; i < sequence.size() && ! failure.has_value(); ++i)
        {
            std::string note;
            const auto done = session.perform (sequence[i], note);

            if (notes != nullptr)
                notes->push_back (std::string (nameOf (sequence[i].step)) + (note.empty() ? "" : " (" + note + ")") +
                                  (done ? "" : " [nothing happens]"));

            // A selection alone, or an action the user could not take, shows
            // nothing new to compare.
            if (! done || sequence[i].step == Step::select)
                continue;

            if (auto why = session.disagreement())
                failure = std::make_pair (i + 1, *why);
        }
    }

    folder.deleteRecursively();
    return failure;
}

/** Drops steps one at a time while the sequence still fails. */
Sequence shrink (Sequence sequence)
{
    for (bool shorter = true; shorter;)
    {
        shorter = false;

        for (size_t i = 0; i < sequence.size(); ++i)
        {
            auto candidate = sequence;
            candidate.erase (candidate.begin() + (std::ptrdiff_t) i);

            if (firstFailure (candidate, nullptr).has_value())
            {
                sequence = candidate;
                shorter = true;
                break;
            }
        }
    }

    return sequence;
}

Sequence randomSequence (std::mt19937& random)
{
    // Edits and selections are the most common things a user does.
    const Step weighted[] = { Step::chooseMode,     Step::chooseMode,     Step::chooseMode,   Step::select,
                              Step::select,         Step::setType,        Step::setType,      Step::setChannel,
                              Step::setNumber,      Step::setNumber,      Step::reset,        Step::reset,
                              Step::save,           Step::save,           Step::load,         Step::load,
                              Step::loadHandEdited, Step::loadHandEdited, Step::loadModeFile, Step::loadModeFile,
                              Step::loadRefused,    Step::handOver,       Step::switchLayout, Step::undo,
                              Step::undo,           Step::undo,           Step::redo,         Step::redo };

    Sequence sequence ((size_t) std::uniform_int_distribution<int> (1, 14) (random));

    for (auto& action : sequence)
        action = { weighted[random() % std::size (weighted)], (unsigned) random(), (unsigned) random(),
                   (unsigned) random() };

    // Half the users start where the editing happens: the user-defined mode,
    // a control selected.
    if (random() % 2 == 0)
        sequence.insert (sequence.begin(),
                         { { Step::chooseMode, (unsigned) modeUserDefined }, { Step::select, (unsigned) random() } });

    return sequence;
}
} // namespace

TEST (OneTruth, ScreenFileAndUnitAgreeAfterAnySequenceOfUserActions)
{
    {
        const juce::TemporaryFile folderFile;
        ASSERT_TRUE (folderFile.getFile().createDirectory());
        EditorSession atStart (folderFile.getFile());
        const auto why = atStart.disagreement();
        folderFile.getFile().deleteRecursively();
        ASSERT_FALSE (why.has_value()) << "at start: " << *why;
    }

    std::mt19937 random (20261215);
    // ORDO_PROPERTY_SEQUENCES=100000 searches longer, from the same seed.
    const int numSequences =
        juce::SystemStats::getEnvironmentVariable ("ORDO_PROPERTY_SEQUENCES", "1000").getIntValue();

    for (int n = 0; n < numSequences; ++n)
    {
        const auto sequence = randomSequence (random);

        if (! firstFailure (sequence, nullptr).has_value())
            continue;

        const auto shortest = shrink (sequence);
        std::vector<std::string> notes;
        const auto failure = firstFailure (shortest, &notes);

        std::ostringstream steps;
        for (size_t i = 0; i < notes.size(); ++i)
            steps << "  " << i + 1 << ". " << notes[i] << "\n";

        FAIL() << "sequence " << n << " breaks it; the shortest sequence that does:\n"
               << steps.str() << "after step " << failure->first << ": " << failure->second;
    }
}
