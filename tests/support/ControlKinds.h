#pragma once

/*  The kind key text each control id has on the unit, written out on its own
    so that tests check the vocabulary against it rather than against itself.
*/
namespace ordo::testing
{
inline const char* expectedKindOf (int id)
{
    if (id <= 90)
        return "button";
    if (id <= 98)
        return "knob";
    if (id == 99)
        return "jog-wheel";
    if (id <= 107)
        return "fader";
    return "master-fader";
}
} // namespace ordo::testing
