// A unit's start-up and end sections. The program file lists its units in the
// order their start-up sections must run (the application object first, then
// every unit after the units it uses); their end sections run in reverse. This
// keeps the start order explicit instead of leaving it to the order in which
// C++ initialises statics across files.
#pragma once

namespace vcl
{

struct TUnit
{
    const char* Name;
    void (*Initialization)();
    void (*Finalization)();
};

} // namespace vcl
