#pragma once

#include "foundation/ZTVersionNumber.h"

#include <juce_core/juce_core.h>

#include <string>

/**
    The row records of the sample-library database, one per table, in the order the storage
    declares the tables. They are plain values, copied member by member and handed between
    threads only by value. A key of -1 stands for "no such row": look-ups return it when nothing
    matches, and inserting a record lets SQLite assign the key (the insert never writes it).

    `ZTDatabase` exposes them as `ZTDatabase::SampleLibraryRow` and so on.
*/
struct ZTDatabaseRows
{
    struct SchemaVersionRow
    {
        int id = -1;
        int version = 0;
    };

    /** One installed sample library: a library folder or bundle known to the program. */
    struct SampleLibraryRow
    {
        int sampleLibraryId = -1;
        juce::String name;
        juce::URL fileUrl;
        juce::URL coverArtUrl;
        ZTVersionNumber version;
        juce::String productId;          // the store product id, empty when it has none
        juce::MemoryBlock appleBookmark; // carried bookmark bytes; never created by this program
        bool isFavorite = false;
    };

    /** One preset file known to the program. */
    struct PresetRow
    {
        int presetId = -1;
        int sampleLibraryId = -1;        // the library row it belongs to, -1 for none
        juce::String name;
        juce::URL fileUrl;
        juce::URL coverArtUrl;
        juce::String productId;
        juce::MemoryBlock appleBookmark;
        bool isFavorite = false;
    };

    /** One product of the online store that the program has recorded. */
    struct ProductRow
    {
        int id = -1;
        int productId = -1;              // the store's product number
        juce::String name;
        ZTVersionNumber latestVersion;
        ZTVersionNumber downloadedVersion;
        juce::URL coverArtUrl;
        juce::String shortDescription;
        juce::String longDescription;
        float price = 0.0f;
        juce::String publisherName;
        int publisherId = -1;
        juce::int64 releaseDate = 0;     // milliseconds
        juce::URL onlineUrl;
        bool forPatronsOnly = false;
        juce::String installationDirectory;
        bool preserveArchiveHierarchy = false;
        int sortOrder = 0;
    };

    /** One temporary extraction folder the program created. */
    struct TempDirectoryRow
    {
        int tempDirectoryId = -1;
        juce::String path;
        juce::int64 createdAt = 0;       // milliseconds since 1 January 1970
    };

    /** One entry of the search index: a folder (kind 0), a library (1) or a preset file (2). */
    struct SearchIndexRow
    {
        int id = 0;
        int searchIndex = 0;             // the generation, 1 or 2
        std::string path;                // UTF-8
        std::string name;                // UTF-8
        int isPreset = 0;                // the kind
    };

    /** One name and value pair of the database itself. */
    struct SettingRow
    {
        int id = -1;
        std::string name;
        std::string value;
    };
};
