#pragma once

#include "editor/ContentComponent.h"
#include "editor/DeviceSelectComponent.h"
#include "model/MiraProX.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

/*  One editor screen on a fresh state of the device model: the four factory
    mappings, "mackie" current, no port chosen, and fake MIDI ports that the
    test fills before creating the screen.
*/
class EditorFixture : public testing::Test
{
public:
    EditorFixture()
        : portScope (ports)
    {
        auto& model = *MiraProX::getInstance();

        for (int mode = 0; mode < numEditableModes; ++mode)
        {
            auto map = model.getModeMap (mode);
            applyFactoryMessages (map);
        }

        model.setCurrentMode (modeMackie);
        model.setDeviceId (176);
        model.setDeviceName ({});
        selectedDeviceName = {};
    }

    ContentComponent& screen()
    {
        if (screenComponent == nullptr)
        {
            screenComponent = std::make_unique<ContentComponent>();
            screenComponent->setAlertPresenter ([this] (const juce::String& title, const juce::String& message)
                                                { alerts.add (title + ": " + message); });
        }

        return *screenComponent;
    }

    static MiraProX& model() { return *MiraProX::getInstance(); }

    /** A click on a control, as the framework delivers it. */
    void click (juce::Button& button) { screen().buttonClicked (&button); }

    /** Chooses an item of a box as the user does. */
    static void choose (juce::ComboBox& box, int itemId) { box.setSelectedId (itemId, juce::sendNotificationSync); }

    void chooseMode (int mode) { choose (screen().getModeBox(), mode + 1); }

    /** Clicks Connect, picks the port at this index of the device dialog
        once it is up and connects; the dialog's title. Needs a display.
    */
    juce::String connectThroughDialog (int index)
    {
        struct DialogUser : juce::Timer
        {
            explicit DialogUser (int i)
                : itemIndex (i)
            {
            }

            void timerCallback() override
            {
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                {
                    if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                    {
                        if (auto* content = dynamic_cast<DeviceSelectComponent*> (window->getContentComponent()))
                        {
                            stopTimer();
                            title = window->getName();
                            content->getDeviceBox().setSelectedItemIndex (itemIndex, juce::sendNotificationSync);
                            content->buttonClicked (&content->getConnectButton());
                            return;
                        }
                    }
                }
            }

            int itemIndex;
            juce::String title;
        } user (index);

        user.startTimer (20);
        click (screen().getConnectButton());
        return user.title;
    }

    MixerSection::Strip& strip (int s) { return screen().getMixerSection().getStrip (s); }
    MappableButton& key (int k) { return screen().getControlSection().getKey (k); }

    ordo::testing::FakeMidiPortSystem ports;
    ordo::ScopedMidiPortSystem portScope;
    std::unique_ptr<ContentComponent> screenComponent;
    juce::StringArray alerts;
};
