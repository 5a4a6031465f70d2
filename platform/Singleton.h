#pragma once
// The accessor pattern for the program's one-of-a-kind managers: start-up creates
// each in a fixed order, everyone else reaches it through one accessor, and
// shut-down frees it. Using one before it is created is a programming error.
//
//   TOptionsHolder& OptionsHolder();          // accessor, declared in the unit
//   TSingleton<TOptionsHolder> OptionsHolderInstance;
//   OptionsHolderInstance.Create(...);         // start-up
//   OptionsHolderInstance.Free();              // shut-down
#include <cassert>
#include <memory>
#include <utility>

namespace qv {

template <class T>
class TSingleton {
public:
    template <class... Args>
    T& Create(Args&&... A) {
        assert(!FInstance && "singleton created twice");
        FInstance = std::make_unique<T>(std::forward<Args>(A)...);
        return *FInstance;
    }
    // Adopts an instance made elsewhere (a derived class, or a test double).
    T& Adopt(std::unique_ptr<T> Instance) {
        FInstance = std::move(Instance);
        return *FInstance;
    }
    void Free() { FInstance.reset(); }
    bool Exists() const { return FInstance != nullptr; }
    T* Get() const { return FInstance.get(); }
    T& operator*() const {
        assert(FInstance && "singleton used before start-up created it");
        return *FInstance;
    }
    T* operator->() const { return &**this; }

private:
    std::unique_ptr<T> FInstance;
};

} // namespace qv
