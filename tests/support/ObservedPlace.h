#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace tsd::test {

// Keeps one object in memory of the test's own, so that once the object has been ended
// the test can tell whether anything still used it. Its bytes are marked when it ends: a
// write after that changes the mark, and a pointer read from there points nowhere, so the
// fault shows without a memory checker.
template <class T>
class ObservedPlace {
  public:
    ObservedPlace()
        : bytes_(static_cast<std::byte*>(::operator new(sizeof(T), std::align_val_t(alignof(T))))) {
    }
    ~ObservedPlace() {
        end();
        ::operator delete(bytes_, std::align_val_t(alignof(T)));
    }
    ObservedPlace(const ObservedPlace&) = delete;
    ObservedPlace& operator=(const ObservedPlace&) = delete;

    template <class... Args>
    T& make(Args&&... args) {
        end();
        object_ = new (bytes_) T(std::forward<Args>(args)...);
        return *object_;
    }
    // The object, or none once it has ended.
    T* get() const { return object_; }

    // Ends the object and marks where it was.
    void end() {
        if (T* object = std::exchange(object_, nullptr)) {
            object->~T();
            std::memset(bytes_, kMark, sizeof(T));
        }
    }
    // Whether every byte still holds the mark left when the object ended.
    bool untouched() const {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            if (bytes_[i] != std::byte{kMark})
                return false;
        }
        return true;
    }

  private:
    static constexpr unsigned char kMark = 0xA5;
    std::byte* bytes_;
    T* object_ = nullptr;
};

}  // namespace tsd::test
