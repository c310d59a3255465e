// Storage that the last object of a kind leaves to the next: a board is
// built for every run and every fuzz input, and fresh large buffers cost
// their pages again each time.
#ifndef TOVRIN_VBOARD_KEPT_STORAGE_H
#define TOVRIN_VBOARD_KEPT_STORAGE_H

#include <mutex>

namespace vboard {

// One T per kind, taken and left under its lock.
template <typename T>
struct KeptStorage {
    std::mutex lock;
    T kept;

    static KeptStorage& Get() {
        static KeptStorage* one = new KeptStorage();  // never destroyed: an object may outlive static ones
        return *one;
    }
};

}  // namespace vboard

#endif
