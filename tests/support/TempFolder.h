#pragma once
// A fresh folder under the system's temporary folder, removed with all it holds
// when the object goes, even where a test took the write permission away.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes bytes to a file below the folder, making its folders.
    std::filesystem::path Write(const std::filesystem::path& relative,
                                std::string_view bytes) const;

    // Every entry below the folder, relative to it, sorted.
    std::vector<std::string> Listing() const;

    // A file's whole contents; empty when it cannot be read.
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

// Files at any path, for tests that work outside a TempFolder's own layout.
// Replaces the file at path with bytes.
void Put(const std::filesystem::path& path, std::string_view bytes);
// A file's whole contents; empty when it cannot be read.
std::string Contents(const std::filesystem::path& path);
// The names of a folder's own entries.
std::set<std::string> Listing(const std::filesystem::path& folder);
