#pragma once

#include "database/ZTDatabase.h"

/**
    Deleting installed libraries: a store product's libraries and installation folder, one
    library, or a library folder, from disk and from the database.

    Everything deleted lies inside the library folder. A library's own folder or archive must
    be inside it; a product's installation folder must be a direct child of it (a stored name
    such as "..", "/" or "a/b" deletes nothing); a cover image is deleted only when it lies
    inside the library being deleted. Libraries go to the trash, so the user can restore them.

    Message thread.
*/
class ZTLibraryRemoval
{
public:
    ZTLibraryRemoval (ZTDatabase& database, const juce::File& libraryFolder);

    /** The store's product number in an id text: its leading decimal digits, 0 when none. */
    static int productNumberOf (const juce::String& productId);

    /** True while the current or canonical URL is one of the product's libraries or inside one. */
    bool isLibraryInUse (const juce::String& productId, const juce::URL& currentUrl, const juce::URL& canonicalUrl);

    /** Deletes the product's libraries, its installation folder unless another product's library
        lies in it, and its products row. Nothing is touched for an id that names no product
        (below 1). Returns the result of removing the products row. */
    bool deleteSampleLibrary (const juce::String& productId);

    /** Moves one library to the trash (the row's own file when the row names one, else the
        folder), its cover image first, then drops its row. False, with nothing touched, when
        the target lies outside the library folder. */
    bool deleteLibraryFiles (const juce::File& folder, const ZTDatabase::SampleLibraryRow& row);

    /** An existing folder with a library info file or a preset directly in it. */
    static bool isLibraryFolder (const juce::File& folder);

    /** Moves the folder to the trash and drops the rows of the libraries that were in it. */
    bool removeLibraryFolder (const juce::File& folder);

    /** The product's installation folder when it is a direct child of the library folder. */
    juce::File installationFolderOf (const ZTDatabase::ProductRow& product) const;

private:
    bool liesInsideLibraryFolder (const juce::File& item) const;
    bool isSharedWithAnotherProduct (const juce::File& productFolder, int productNumber);
    static juce::File localFileOf (const juce::URL& url);

    ZTDatabase& database;
    juce::File libraryFolder;
};
