// The one way a connecter comes to be: built once, its map loaded, its service connected.
#pragma once

#include "am_log.h"
#include "clsvcconnection.h"

#include <cstdlib>
#include <mutex>

namespace connecter_instance {

// The connecter of T, made on the first call; null (and tried again later) while its
// connection cannot be initialised. A map that cannot be loaded ends the process with 1.
template <typename T>
T* obtain(T*& instance, std::mutex& guard, const char* mapFailure)
{
    std::lock_guard<std::mutex> lock(guard);
    if (instance != nullptr) {
        return instance;
    }
    T* made = new T();
    if (made->registerMsgmap(T::s_msgMap, T::kMsgMapSize) < 0) {
        LOG_ERROR("%s", mapFailure);
        std::exit(1);
    }
    if (made->initialize(T::kEndpoint) < 0) {
        delete made;
        return nullptr;
    }
    instance = made;
    return instance;
}

}  // namespace connecter_instance
