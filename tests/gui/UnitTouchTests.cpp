#include "EditorFixture.h"

#include "editor/UnitTouchListener.h"

#include <thread>

/*  Touching a control on the connected unit selects it on the screen. The
    fake unit's messages come from a thread of the test, as a port's do.
*/
namespace
{
class UnitTouch : public EditorFixture
{
protected:
    /** The message control id sends in the current mapping, from the unit. */
    juce::MidiMessage messageOf (int id)
    {
        const auto message = messageOfControl (model().getCurrentMap(), id);
        EXPECT_TRUE (message.has_value());

        if (message->typeCode == TypeCode::pitchBend)
            return juce::MidiMessage::pitchWheel (message->channel, 8192);
        if (message->typeCode == TypeCode::controlChange)
            return juce::MidiMessage::controllerEvent (message->channel, message->number, 64);
        if (message->typeCode == TypeCode::programChange)
            return juce::MidiMessage::programChange (message->channel, message->number);
        return juce::MidiMessage::noteOn (message->channel, message->number, (juce::uint8) 100);
    }

    /** Sends from the unit's port thread; how many inputs got it. */
    int sendFromUnit (const juce::String& port, const juce::MidiMessage& message)
    {
        int count = 0;
        std::thread unit ([&] { count = ports.deliver (port, message); });
        unit.join();
        return count;
    }

    /** Runs the message loop until the condition holds, or long enough for
        anything waiting to have been handled.
    */
    static void runMessagesUntil (const std::function<bool()>& condition)
    {
        for (int turn = 0; turn < 1000 && ! condition(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    static void runWaitingMessages()
    {
        for (int turn = 0; turn < 20; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    int selectedId()
    {
        auto* selected = screen().findSelectedControl();
        return selected != nullptr ? selected->getTargetId() : 0;
    }
};
} // namespace

TEST_F (UnitTouch, ATouchedControlIsSelectedAsByAClick)
{
    ports.opensInputs = true;
    ports.addPort ("Mira Pro");
    chooseMode (modeUserDefined);
    EXPECT_EQ (ports.openInputNames(), juce::StringArray { "Mira Pro" });

    // REC 3 sends note 2 on channel 1.
    ASSERT_EQ (sendFromUnit ("Mira Pro", messageOf (3)), 1);
    runMessagesUntil ([this] { return selectedId() != 0; });
    EXPECT_EQ (screen().findSelectedControl(), strip (3).rec.get());
    EXPECT_EQ (screen().getNumberBox().getSelectedItemIndex(), 2);
    EXPECT_TRUE (screen().getNumberBox().isEnabled());
    EXPECT_EQ (strip (3).rec->juce::TextButton::getTooltip(), strip (3).rec->getDisplayText());

    // A fader's stream: the fader, once the stream is handled.
    for (int position = 0; position < 50; ++position)
        sendFromUnit ("Mira Pro", juce::MidiMessage::pitchWheel (5, position * 100));
    runMessagesUntil ([this] { return selectedId() == 104; });
    EXPECT_EQ (selectedId(), 104);

    // What no control sends leaves the selection alone: a clock tick, the
    // note SOLO 1 sent before it was changed, a note nobody sends.
    ASSERT_TRUE (setControlNumber (findControl (model().getCurrentMap(), 9), 2)); // as REC 3
    for (const auto& message : { juce::MidiMessage::midiClock(), juce::MidiMessage::noteOn (1, 8, (juce::uint8) 1),
                                 juce::MidiMessage::noteOn (16, 127, (juce::uint8) 1) })
        sendFromUnit ("Mira Pro", message);
    runWaitingMessages();
    EXPECT_EQ (selectedId(), 104);

    // Two controls sending one message: the first.
    sendFromUnit ("Mira Pro", juce::MidiMessage::noteOn (1, 2, (juce::uint8) 1));
    runMessagesUntil ([this] { return selectedId() != 104; });
    EXPECT_EQ (selectedId(), 3);
}

TEST_F (UnitTouch, TheCompactLayoutSelectsOnlyWhatItShows)
{
    ports.opensInputs = true;
    ports.addPort ("Mira Ex");
    ASSERT_TRUE (screen().isCompactLayout());

    sendFromUnit ("Mira Ex", messageOf (45)); // a key of the hidden area
    runWaitingMessages();
    EXPECT_EQ (selectedId(), 0);

    sendFromUnit ("Mira Ex", messageOf (20));
    runMessagesUntil ([this] { return selectedId() != 0; });
    EXPECT_EQ (selectedId(), 20);
}

TEST_F (UnitTouch, AMissingPortIsSilentAndTriedAgainOnConnect)
{
    ports.addPort ("Mira Pro"); // inputs do not open yet
    screen();
    EXPECT_EQ (ports.inputOpenAttempts, 1);
    EXPECT_TRUE (ports.openInputNames().isEmpty());
    EXPECT_TRUE (alerts.isEmpty());

    // The listener alone, as Connect uses it.
    int told = 0;
    UnitTouchListener listener ([] { return model().getCurrentMap(); }, [&told] (int id) { told = id; });
    listener.listenTo ("Mira Pro");
    EXPECT_FALSE (listener.isListening());

    ports.opensInputs = true;
    listener.listenTo ("Mira Pro");
    EXPECT_TRUE (listener.isListening());
    EXPECT_EQ (ports.openInputNames().size(), 1);

    // Listening already: not opened twice.
    listener.listenTo ("Mira Pro");
    EXPECT_EQ (ports.openInputNames().size(), 1);

    // The device went: opened again.
    ports.closeInputs ("Mira Pro");
    EXPECT_FALSE (listener.isListening());
    listener.listenTo ("Mira Pro");
    EXPECT_TRUE (listener.isListening());
    sendFromUnit ("Mira Pro", messageOf (7));
    runMessagesUntil ([&told] { return told != 0; });
    EXPECT_EQ (told, 7);
}

TEST_F (UnitTouch, AUnitThatComesLaterOrBackIsHeardWithoutConnect)
{
    ports.opensInputs = true;

    int told = 0;
    UnitTouchListener listener ([] { return model().getCurrentMap(); }, [&told] (int id) { told = id; });

    // Not plugged in yet when the editor starts listening.
    listener.listenTo ("Mira Pro");
    EXPECT_FALSE (listener.isListening());
    ports.addPort ("Mira Pro");
    runMessagesUntil ([&listener] { return listener.isListening(); });
    ASSERT_TRUE (listener.isListening());

    // Unplugged: its port closes and is no longer listed.
    std::thread ([this] { ports.closeInputs ("Mira Pro"); }).join();
    ports.removePort ("Mira Pro");
    runWaitingMessages();
    EXPECT_FALSE (listener.isListening());

    // Plugged in again: heard with no Connect or Send Data in between.
    ports.addPort ("Mira Pro");
    runMessagesUntil ([&listener] { return listener.isListening(); });
    ASSERT_TRUE (listener.isListening());
    EXPECT_EQ (ports.openInputNames(), juce::StringArray { "Mira Pro" });
    sendFromUnit ("Mira Pro", messageOf (9));
    runMessagesUntil ([&told] { return told != 0; });
    EXPECT_EQ (told, 9);
}

TEST_F (UnitTouch, AnotherUnitOrNoListenerHearsNothingMore)
{
    ports.opensInputs = true;
    ports.addPort ("Mira Pro");
    ports.addPort ("Mira Ex");

    int told = 0;
    auto listener =
        std::make_unique<UnitTouchListener> ([] { return model().getCurrentMap(); }, [&told] (int id) { told = id; });
    listener->listenTo ("Mira Pro");

    // Delivered by the old unit, then the unit changes before it is handled.
    ASSERT_EQ (sendFromUnit ("Mira Pro", messageOf (2)), 1);
    listener->listenTo ("Mira Ex");
    EXPECT_EQ (ports.openInputNames(), juce::StringArray { "Mira Ex" });
    EXPECT_EQ (sendFromUnit ("Mira Pro", messageOf (3)), 0);
    runWaitingMessages();
    EXPECT_EQ (told, 0);

    // Delivered, then the listener goes before it is handled.
    ASSERT_EQ (sendFromUnit ("Mira Ex", messageOf (4)), 1);
    listener.reset();
    EXPECT_TRUE (ports.openInputNames().isEmpty());
    runWaitingMessages();
    EXPECT_EQ (told, 0);
}

TEST_F (UnitTouch, ConnectListensToTheChosenUnit)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "the device dialog is a window: this test needs an X display (run it under Xvfb)";

    ports.opensInputs = true;
    ports.addPort ("Mira Pro");
    ports.addPort ("Mira Ex");
    screen();
    ASSERT_EQ (ports.openInputNames(), juce::StringArray { "Mira Pro" });

    EXPECT_EQ (connectThroughDialog (1), "Select your device");

    EXPECT_EQ (ports.openInputNames(), juce::StringArray { "Mira Ex" });
    sendFromUnit ("Mira Ex", messageOf (6));
    runMessagesUntil ([this] { return selectedId() != 0; });
    EXPECT_EQ (selectedId(), 6);
}
