#include "StlExport.h"
#include "ParallelFor.h"
#include "StlNumber.h"

#include "files/SafeFile.h"
#include "numbers/Exceptions.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The opening and closing lines of VTK's ASCII writer, with its default header.
constexpr std::string_view SolidLine = "solid Visualization Toolkit generated SLA File\n";
constexpr std::string_view EndSolidLine = "endsolid\n";

constexpr std::size_t NumberMax = StlNumberMax;
// The longest facet: its fixed words, blanks and line ends, and twelve numbers.
constexpr std::size_t FacetWords = sizeof(" facet normal \n  outer loop\n") - 1 + 2 +
                                   3 * (sizeof("   vertex \n") - 1 + 2) +
                                   sizeof("  endloop\n endfacet\n") - 1;
constexpr std::size_t FacetMax = FacetWords + 12 * NumberMax;

[[noreturn]] void Refuse(const std::string& path, const char* reason) {
    throw plat::EWriteError("Cannot write file \"" + path + "\". " + reason);
}

// Numbers as VTK's writer prints them. A plate holds few distinct
// coordinates, so the texts of recent numbers are kept.
class TNumberText {
public:
    TNumberText() : table_(Size) {}

    // Puts the text at out and returns its end; may write NumberMax bytes.
    char* Put(char* out, double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        Entry& e = table_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - Bits)];
        if (e.bits != bits) {
            e.size = std::uint32_t(PrintStlNumber(e.text, value) - e.text);
            e.bits = bits;
        }
        std::memcpy(out, e.text, NumberMax);
        return out + e.size;
    }

private:
    // Every entry starts as the text of +0.
    struct Entry {
        std::uint64_t bits = 0;
        std::uint32_t size = 1;
        char text[NumberMax] = {'0'};
    };
    static constexpr int Bits = 13;
    static constexpr std::size_t Size = std::size_t(1) << Bits;
    std::vector<Entry> table_;
};

template <std::size_t N> char* Put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The unit normal as VTK's triangle computes it, operation for operation and
// in the same order, so that every digit agrees: the cross product of
// (v3 - v2) and (v1 - v2), divided by its length unless that is zero.
void Normal(const double v1[3], const double v2[3], const double v3[3], double n[3]) {
    const double ax = v3[0] - v2[0], ay = v3[1] - v2[1], az = v3[2] - v2[2];
    const double bx = v1[0] - v2[0], by = v1[1] - v2[1], bz = v1[2] - v2[2];
    n[0] = ay * bz - az * by;
    n[1] = az * bx - ax * bz;
    n[2] = ax * by - ay * bx;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length != 0.0) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
}

template <class P, class I>
char* FormatFacets(const P* xyz, const I* ids, vtkIdType first, vtkIdType end, TNumberText& text,
                   char* out) {
    for (vtkIdType t = first; t < end; ++t) {
        const I* corner = ids + 3 * t;
        double v[3][3];
        for (int k = 0; k < 3; ++k) {
            const P* p = xyz + 3 * vtkIdType(corner[k]);
            v[k][0] = double(p[0]);
            v[k][1] = double(p[1]);
            v[k][2] = double(p[2]);
        }
        double n[3];
        Normal(v[0], v[1], v[2], n);
        out = Put(out, " facet normal ");
        out = text.Put(out, n[0]);
        *out++ = ' ';
        out = text.Put(out, n[1]);
        *out++ = ' ';
        out = text.Put(out, n[2]);
        out = Put(out, "\n  outer loop\n");
        for (const double* p : v) {
            out = Put(out, "   vertex ");
            out = text.Put(out, p[0]);
            *out++ = ' ';
            out = text.Put(out, p[1]);
            *out++ = ' ';
            out = text.Put(out, p[2]);
            *out++ = '\n';
        }
        out = Put(out, "  endloop\n endfacet\n");
    }
    return out;
}

// A run of triangles, three point ids each, from one cell array.
struct TBlock {
    const void* ids = nullptr;
    bool wide = false; // 64-bit ids
    vtkIdType count = 0;
};

// The triangles in file order, with the points they refer to.
struct TTriangles {
    const float* floats = nullptr;
    const double* doubles = nullptr;
    std::vector<TBlock> blocks;
    vtkIdType count = 0;
    // What the pointers above point into.
    vtkSmartPointer<vtkPolyData> triangulated;
    vtkSmartPointer<vtkDataArray> converted;

    char* Format(vtkIdType first, vtkIdType end, TNumberText& text, char* out) const {
        vtkIdType base = 0;
        for (const TBlock& b : blocks) {
            const vtkIdType from = std::max(first, base), to = std::min(end, base + b.count);
            if (from < to) {
                if (b.wide)
                    out = Run(static_cast<const vtkTypeInt64*>(b.ids), from - base, to - base, text,
                              out);
                else
                    out = Run(static_cast<const vtkTypeInt32*>(b.ids), from - base, to - base, text,
                              out);
            }
            base += b.count;
        }
        return out;
    }

private:
    template <class I>
    char* Run(const I* ids, vtkIdType from, vtkIdType to, TNumberText& text, char* out) const {
        return floats ? FormatFacets(floats, ids, from, to, text, out)
                      : FormatFacets(doubles, ids, from, to, text, out);
    }
};

enum class TCells { Triangles, Others, BadIds };

template <class I>
TCells Examine(const I* offsets, const I* ids, vtkIdType cells, vtkIdType points) {
    bool sound = true;
    for (vtkIdType k = 0, size = vtkIdType(offsets[cells]); k < size; ++k)
        sound &= ids[k] >= 0 && vtkIdType(ids[k]) < points;
    if (!sound) return TCells::BadIds;
    for (vtkIdType k = 0; k <= cells; ++k)
        if (vtkIdType(offsets[k]) != 3 * k) return TCells::Others;
    return TCells::Triangles;
}

// Whether every cell holds three ids, all of points the mesh has; if so, adds the block.
TCells AddBlock(vtkCellArray* cells, vtkIdType points, std::vector<TBlock>& blocks) {
    if (!cells || cells->GetNumberOfCells() == 0) return TCells::Triangles;
    const vtkIdType count = cells->GetNumberOfCells();
    TBlock block;
    block.count = count;
    TCells kind;
    if (cells->IsStorage64Bit()) {
        const vtkTypeInt64* ids = cells->GetConnectivityArray64()->GetPointer(0);
        kind = Examine(cells->GetOffsetsArray64()->GetPointer(0), ids, count, points);
        block.ids = ids;
        block.wide = true;
    } else {
        const vtkTypeInt32* ids = cells->GetConnectivityArray32()->GetPointer(0);
        kind = Examine(cells->GetOffsetsArray32()->GetPointer(0), ids, count, points);
        block.ids = ids;
    }
    if (kind == TCells::Triangles) blocks.push_back(block);
    return kind;
}

// Takes VTK's reports on an object instead of letting them reach the terminal.
struct TErrorTrap {
    bool raised = false;
    vtkSmartPointer<vtkCallbackCommand> command = vtkSmartPointer<vtkCallbackCommand>::New();

    TErrorTrap() {
        command->SetClientData(this);
        command->SetCallback([](vtkObject*, unsigned long event, void* self, void*) {
            if (event == vtkCommand::ErrorEvent) static_cast<TErrorTrap*>(self)->raised = true;
        });
    }
    void Watch(vtkObject* object) {
        object->AddObserver(vtkCommand::ErrorEvent, command);
        object->AddObserver(vtkCommand::WarningEvent, command);
    }
};

// The triangles of a mesh as VTK's triangle filter followed by its STL writer
// sees them: the polygons, then the strips, every other cell split into
// triangles by the filter, points and lines left out.
TTriangles Triangles(vtkPolyData* mesh, const std::string& path) {
    TTriangles result;
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    // VTK's writer refuses a mesh without a point list and writes an empty
    // solid for one without points; the program never makes either, and an
    // empty plate is no plate, so both are refused.
    if (!points || points->GetNumberOfPoints() == 0) Refuse(path, "The mesh has no points.");
    const vtkIdType pointCount = points->GetNumberOfPoints();

    TCells polys = AddBlock(mesh->GetPolys(), pointCount, result.blocks);
    TCells strips = AddBlock(mesh->GetStrips(), pointCount, result.blocks);
    if (polys == TCells::BadIds || strips == TCells::BadIds)
        Refuse(path, "The mesh refers to points it does not hold.");
    if (polys == TCells::Others || strips == TCells::Others) {
        auto triangleTrans = vtkSmartPointer<vtkTriangleFilter>::New();
        TErrorTrap trap;
        trap.Watch(triangleTrans);
        triangleTrans->PassVertsOff();
        triangleTrans->PassLinesOff();
        triangleTrans->SetInputData(mesh);
        triangleTrans->Update();
        // The filter fails only when it cannot allocate its output.
        if (trap.raised) throw plat::EOutOfMemory();
        result.triangulated = triangleTrans->GetOutput();
        result.blocks.clear();
        polys = AddBlock(result.triangulated->GetPolys(), pointCount, result.blocks);
        strips = AddBlock(result.triangulated->GetStrips(), pointCount, result.blocks);
        if (polys != TCells::Triangles || strips != TCells::Triangles)
            Refuse(path, "The mesh holds cells that are no triangles.");
        points = result.triangulated->GetPoints();
        if (!points) Refuse(path, "The mesh has no points.");
    }
    for (const TBlock& b : result.blocks)
        result.count += b.count;

    vtkDataArray* data = points->GetData();
    if (data->GetDataType() == VTK_FLOAT && data->GetNumberOfComponents() == 3 &&
        data->HasStandardMemoryLayout()) {
        result.floats = static_cast<const float*>(data->GetVoidPointer(0));
    } else if (data->GetDataType() == VTK_DOUBLE && data->GetNumberOfComponents() == 3 &&
               data->HasStandardMemoryLayout()) {
        result.doubles = static_cast<const double*>(data->GetVoidPointer(0));
    } else {
        // Any other storage is read as VTK's writer reads it: converted to double.
        auto converted = vtkSmartPointer<vtkDoubleArray>::New();
        converted->SetNumberOfComponents(3);
        converted->SetNumberOfTuples(pointCount);
        double p[3];
        for (vtkIdType i = 0; i < pointCount; ++i) {
            points->GetPoint(i, p);
            converted->SetTypedTuple(i, p);
        }
        result.converted = converted;
        result.doubles = converted->GetPointer(0);
    }
    return result;
}

// Formats the facets chunk by chunk on several threads and writes the
// chunks in order as they are done. At most `slots` chunks exist at a time.
class TFacetStream {
public:
    TFacetStream(const TTriangles& triangles, const TStlWork& work)
        : triangles_(triangles), chunkFacets_(std::max<vtkIdType>(1, work.facetsPerChunk)),
          chunks_((triangles.count + chunkFacets_ - 1) / chunkFacets_) {
        // Asked for or not, no more threads than the automatic choice may have.
        const int64_t threads =
            work.threads > 0 ? std::min<int64_t>(work.threads, MaxLoopThreads) : LoopThreads();
        threads_ = int(std::clamp<vtkIdType>(threads, 1, std::max<vtkIdType>(1, chunks_)));
        // Two spare chunks keep the formatters busy while one is being written.
        const auto slots = std::min<vtkIdType>(threads_ + 2, std::max<vtkIdType>(1, chunks_));
        slots_.resize(std::size_t(slots));
        ready_.assign(std::size_t(slots), -1);
    }

    void WriteTo(plat::TSafeFile& file) {
        file.Write(SolidLine);
        if (chunks_ > 0) {
            std::vector<std::thread> workers;
            try {
                workers.reserve(std::size_t(threads_));
                for (int k = 0; k < threads_; ++k)
                    workers.emplace_back([this] { Work(); });
            } catch (...) {
                // Fewer threads than asked for, or none: the file stays the same.
            }
            try {
                if (workers.empty())
                    WriteAlone(file);
                else
                    WriteInOrder(file);
            } catch (...) {
                Stop();
                for (std::thread& w : workers)
                    w.join();
                throw;
            }
            for (std::thread& w : workers)
                w.join();
            if (failure_) std::rethrow_exception(failure_);
        }
        file.Write(EndSolidLine);
    }

private:
    struct TSlot {
        std::unique_ptr<char[]> text;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };

    // Formats chunk i into its slot, which grows to the room that chunk may
    // take: the last chunk, and a mesh of fewer facets than a chunk, need less.
    void Format(vtkIdType i, TSlot& slot, TNumberText& text) {
        const vtkIdType first = i * chunkFacets_;
        const vtkIdType end = std::min(triangles_.count, first + chunkFacets_);
        const std::size_t room = std::size_t(end - first) * FacetMax + NumberMax;
        if (slot.capacity < room) {
            slot.text.reset(); // the old room goes before the new one is taken
            slot.text.reset(new char[room]);
            slot.capacity = room;
        }
        char* stop = triangles_.Format(first, end, text, slot.text.get());
        slot.size = std::size_t(stop - slot.text.get());
    }

    void Work() {
        try {
            TNumberText text;
            const auto slots = vtkIdType(slots_.size());
            for (;;) {
                vtkIdType i;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    free_.wait(lock, [&] {
                        return stop_ || next_ >= chunks_ || next_ < written_ + slots;
                    });
                    if (stop_ || next_ >= chunks_) return;
                    i = next_++;
                }
                Format(i, slots_[std::size_t(i % slots)], text);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ready_[std::size_t(i % slots)] = i;
                }
                done_.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
            done_.notify_all();
            free_.notify_all();
        }
    }

    void WriteInOrder(plat::TSafeFile& file) {
        const auto slots = vtkIdType(slots_.size());
        for (vtkIdType i = 0; i < chunks_; ++i) {
            const auto s = std::size_t(i % slots);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                done_.wait(lock, [&] { return stop_ || ready_[s] == i; });
                if (stop_) return;
            }
            file.Write(slots_[s].text.get(), slots_[s].size);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                written_ = i + 1;
            }
            free_.notify_one();
        }
    }

    void WriteAlone(plat::TSafeFile& file) {
        TNumberText text;
        for (vtkIdType i = 0; i < chunks_; ++i) {
            Format(i, slots_[0], text);
            file.Write(slots_[0].text.get(), slots_[0].size);
        }
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        free_.notify_all();
    }

    const TTriangles& triangles_;
    const vtkIdType chunkFacets_;
    const vtkIdType chunks_;
    int threads_ = 1;
    std::vector<TSlot> slots_;

    std::mutex mutex_;
    std::condition_variable done_; // a chunk is formatted, or the work stops
    std::condition_variable free_; // a slot is written, or the work stops
    std::vector<vtkIdType> ready_; // the chunk each slot holds, formatted
    vtkIdType next_ = 0;           // the next chunk to format
    vtkIdType written_ = 0;        // chunks written so far
    bool stop_ = false;
    std::exception_ptr failure_;
};

} // namespace

std::string StlFileName(const std::string& path) {
    return path.find(".stl") == std::string::npos ? path + ".stl" : path;
}

void SaveStl(vtkPolyData* mesh, const std::string& path) {
    SaveStl(mesh, path, TStlWork());
}

void SaveStl(vtkPolyData* mesh, const std::string& path, const TStlWork& work) {
    try {
        const TTriangles triangles = Triangles(mesh, path);
        TFacetStream stream(triangles, work);
        // The user chose the path: a link there is written through.
        plat::TSafeFile file(path, plat::TLinkRule::WriteThrough);
        stream.WriteTo(file);
        file.Commit();
    } catch (const std::bad_alloc&) {
        throw plat::EOutOfMemory();
    }
}
