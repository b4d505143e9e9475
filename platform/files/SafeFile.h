#pragma once
// A file that takes its target's place whole or not at all: it is written as
// a temporary file in the target's folder, flushed to the disk, renamed over
// the target, and the folder is flushed too. Until then whatever stood at the
// target is untouched; a file that is never committed leaves nothing behind.
//
// Where the file system allows it the temporary file has no name while it is
// written, so that a process killed halfway leaves nothing either; it is named
// only once whole and flushed, and renamed at once. Elsewhere it is written
// under a hidden name, which a killed process leaves behind.
//
// A target with other hard links is split from them: the new file takes this
// name only, and the other names keep the old bytes.

#include "numbers/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The temporary file could not be made. Message: Cannot create file "<path>". <reason>
class ESafeCreateError : public EFCreateError {
public:
    ESafeCreateError(const std::string& path, int error);
    // With a reason of our own in place of the system's text for error.
    ESafeCreateError(const std::string& path, int error, const std::string& reason);
    // The system's error number.
    int Error() const { return error_; }
    // The text after the path.
    const std::string& Reason() const { return reason_; }

private:
    int error_;
    std::string reason_;
};

// Writing, flushing or renaming failed. Message: Cannot write file "<path>". <reason>
class ESafeWriteError : public EWriteError {
public:
    ESafeWriteError(const std::string& path, int error);
    int Error() const { return error_; }
    // The text after the path.
    const std::string& Reason() const { return reason_; }

private:
    int error_;
    std::string reason_;
};

// What becomes of a symbolic link found at the target path.
enum class TLinkRule {
    // The file the link names is replaced and the link stays.
    WriteThrough,
    // The link itself is replaced by the new file; what it named is never written.
    ReplaceLink,
};

// How the temporary file is made.
enum class TTemporary {
    // Without a name where the file system allows it, else under a hidden name.
    UnnamedWherePossible,
    // Always under a hidden name, as where the file system has no unnamed files.
    Named,
};

class TSafeFile {
public:
    // Makes the temporary file beside the target of path (given in the file
    // system's own bytes). A file that is replaced lends its permission bits
    // to the new one, but not its setuid, setgid or sticky bits; a folder,
    // pipe, device or socket there is never replaced. Raises
    // ESafeCreateError, naming path.
    TSafeFile(const std::string& path, TLinkRule links,
              TTemporary temporary = TTemporary::UnnamedWherePossible);
    // Removes the temporary file unless it was committed.
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // Appends bytes. Raises ESafeWriteError.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }

    // Flushes the file, puts it in the target's place and flushes the folder.
    // Raises ESafeWriteError; the target is then as it was.
    void Commit();

    // The path as given, and the file that is replaced.
    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }

private:
    bool OpenUnnamed();
    void OpenNamed();
    void Discard();

    std::string path_;
    std::string target_;
    std::string folder_;    // the target's folder with its slash, empty for a bare name
    std::string base_;      // the target's name in its folder
    std::string temporary_; // the temporary file's name, while it has one
    int fd_ = -1;
    bool unnamed_ = false;
    bool failed_ = false;
    std::uint64_t written_ = 0; // bytes written
    std::uint64_t started_ = 0; // bytes sent on their way to the disk
    static constexpr std::uint64_t StartEvery = 8u << 20;
};

// Writes the whole of contents at path through a TSafeFile.
void WriteFileSafely(const std::string& path, std::string_view contents, TLinkRule links,
                     TTemporary temporary = TTemporary::UnnamedWherePossible);

} // namespace plat
