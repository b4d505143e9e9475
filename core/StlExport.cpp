#include "StlExport.h"

#include "numbers/Exceptions.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkTriangleFilter.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void CreateError(const std::string& path, int error) {
    throw plat::EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(error));
}
[[noreturn]] void WriteError(const std::string& path, int error) {
    throw plat::EWriteError("Cannot write file \"" + path + "\". " + std::strerror(error));
}

// Takes VTK's reports on an object instead of letting them reach the terminal,
// and notes the first error.
struct TErrorTrap {
    bool raised = false;
    int error = 0; // errno when the first report came
    vtkSmartPointer<vtkCallbackCommand> command = vtkSmartPointer<vtkCallbackCommand>::New();

    TErrorTrap() {
        command->SetClientData(this);
        command->SetCallback([](vtkObject*, unsigned long event, void* self, void*) {
            auto* trap = static_cast<TErrorTrap*>(self);
            if (event != vtkCommand::ErrorEvent || trap->raised) return;
            trap->error = errno;
            trap->raised = true;
        });
    }
    void Watch(vtkObject* object) {
        object->AddObserver(vtkCommand::ErrorEvent, command);
        object->AddObserver(vtkCommand::WarningEvent, command);
    }
};

// A file beside the target that is removed again unless it took the target's place.
class TTemporaryFile {
public:
    TTemporaryFile(const std::string& folder, const std::string& base, const std::string& target,
                   const struct stat* replaced) {
        // Leave room under the file system's limit on one name.
        const std::string stem = "." + base.substr(0, 200) + ".";
        std::mt19937_64 random(
            uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            uint64_t(getpid()));
        static const char digits[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = stem;
            for (int k = 0; k < 6; ++k)
                name += digits[random() % (sizeof digits - 1)];
            name = folder + name + ".tmp";
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                CreateError(target, errno);
            }
            path_ = name;
            // A replaced file keeps its permissions.
            if (replaced) (void)fchmod(fd, replaced->st_mode & 07777);
            close(fd);
            return;
        }
        CreateError(target, EEXIST);
    }
    ~TTemporaryFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    const std::string& Path() const { return path_; }
    void Kept() { path_.clear(); }

private:
    std::string path_;
};

// Flushes a finished file (or a folder) to the disk; 0 or the system's error.
int SyncToDisk(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

} // namespace

std::string StlFileName(const std::string& path) {
    return path.find(".stl") == std::string::npos ? path + ".stl" : path;
}

vtkSmartPointer<vtkPolyData> Triangulate(vtkPolyData* mesh) {
    auto triangleTrans = vtkSmartPointer<vtkTriangleFilter>::New();
    TErrorTrap trap;
    trap.Watch(triangleTrans);
    triangleTrans->SetInputData(mesh);
    triangleTrans->Update();
    // The filter fails only when it cannot allocate its output.
    if (trap.raised) throw plat::EOutOfMemory();
    vtkSmartPointer<vtkPolyData> triangles = triangleTrans->GetOutput();
    return triangles;
}

void WriteStl(vtkPolyData* triangles, const std::string& path) {
    // A link is followed so that the file it names is replaced, not the link.
    std::string target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) CreateError(path, EISDIR);

    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) CreateError(path, EISDIR);

    TTemporaryFile temporary(folder, base, path, exists ? &info : nullptr);
    {
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        TErrorTrap trap;
        trap.Watch(writer);
        writer->SetFileName(temporary.Path().c_str());
        writer->SetInputData(triangles);
        errno = 0;
        const int written = writer->Write();
        const int after = errno;
        const unsigned long code = writer->GetErrorCode();
        if (!written || trap.raised || code != vtkErrorCode::NoError) {
            int reason = trap.raised && trap.error ? trap.error : after;
            if (!reason) reason = code == vtkErrorCode::OutOfDiskSpaceError ? ENOSPC : EIO;
            if (code == vtkErrorCode::CannotOpenFileError) CreateError(path, reason);
            WriteError(path, reason);
        }
    }
    // Some file systems report a lack of space only here.
    if (const int error = SyncToDisk(temporary.Path(), O_RDONLY)) WriteError(path, error);
    if (rename(temporary.Path().c_str(), target.c_str()) != 0) WriteError(path, errno);
    temporary.Kept();
    (void)SyncToDisk(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
}

void SaveStl(vtkPolyData* mesh, const std::string& path) {
    WriteStl(Triangulate(mesh), path);
}
