/*
 * Makes a unique folder under the system temporary folder and writes, reads and lists files below
 * it. On destruction it first gives the owner full rights on every folder in the tree, then
 * removes it all, so a test that took permissions away cannot leave the folder behind. Free
 * helpers do the same file work at any path.
 */
#include "TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Gives back the owner's rights on every folder below, so that all can be removed.
void MakeRemovable(const fs::path& folder) {
    std::error_code ec;
    // Rights are added before the folder is listed, since the owner cannot read a folder without
    // them; errors only end the walk, so the destructor never throws.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    // Symlinked folders are skipped, so rights outside the tree stay untouched.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) MakeRemovable(it->path());
}

} // namespace

TempFolder::TempFolder() {
    // mkdtemp replaces the six trailing X characters in place, so the pattern must be a writable
    // buffer, and it becomes the folder's path.
    std::string pattern = (fs::temp_directory_path() / "soravel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    MakeRemovable(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path TempFolder::Write(const fs::path& relative, std::string_view bytes) const {
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file;
}

std::vector<std::string> TempFolder::Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(path_))
        names.push_back(fs::relative(e.path(), path_).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string TempFolder::Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Contents(const fs::path& path) {
    return TempFolder::Read(path);
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}
