#pragma once

/**
    Process-wide objects that libraries above the processor make on first use (the user
    interface's shared typefaces) and that a processor's destruction lets go; each is made again
    on its next use. A library registers its release function when it first makes its object;
    registering the same function again changes nothing.

    Any thread. The release functions run outside this registry's lock, one after another.
*/
namespace ZTProcessWideResources
{
using Release = void (*)();

void registerRelease (Release release);

/** Calls every registered release function. */
void releaseAll();
} // namespace ZTProcessWideResources
