#pragma once

// ext4 keeps clusters back from every writer, root too (reserved_clusters), for its own records
// in a pinch. The fill cannot reach them, so the last free fragments stay as they were, and on
// a disk that ext4 takes for flash those are the small ones: a file deleted a moment ago. Root's
// wipe lifts the reserve for the fill and puts it back once the fill is released; other programs
// find the disk full in that moment anyway. Only a SIGKILL in between leaves it lifted, until
// the file system is mounted again. Inside the space folder only.

#include <string>

#include "velloran/space/free_space_target.h"

namespace velloran::space {

class ReserveLift {
public:
    explicit ReserveLift(const FreeSpaceFacts& facts);
    ReserveLift(const ReserveLift&) = delete;
    ReserveLift& operator=(const ReserveLift&) = delete;
    ~ReserveLift() { Restore(); }

    void Restore() noexcept;

private:
    std::string file_;
    std::string saved_;
};

}  // namespace velloran::space
