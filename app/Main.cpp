#include "MiraProXApplication.h"

START_JUCE_APPLICATION (MiraProXApplication)
