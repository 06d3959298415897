#pragma once

#include <juce_core/juce_core.h>

class ZTDatabase;

/**
    The start-up clean-up of the temporary extraction folders the database has recorded.

    A recorded folder is deleted once its record is older than 48 hours; a record whose folder
    is gone is dropped; a younger folder that still exists keeps its record. Only folders inside
    the program's own temporary-files folder are ever deleted: the record is data on disk, and a
    path elsewhere is never a folder this program unpacked.
*/
class ZTTempFolderCleanup
{
public:
    static constexpr juce::int64 maximumAgeMs = 172800000; // 48 hours

    /** Runs the clean-up as of the time given (milliseconds since 1970). Message thread. */
    static void cleanUp (ZTDatabase& database, juce::int64 nowMs);

    /** A folder the clean-up may delete: a child of the temporary-files folder. */
    static bool isOwnTemporaryFolder (const juce::File& folder);
};
