// The one instance of each service class, and the accessors every service class takes from it.
#pragma once

#include <atomic>
#include <mutex>

// The one instance of a service class T (T befriends this template for its constructor).
// The mutex guards making and deleting the object and every use() of it, so a thread
// the service loop does not wait for (a client thread queueing a message) never holds a
// deleted object. existing() is a lock-free read for a thread that may not block on the
// mutex (an RTOS receive callback); destroy() clears the pointer before it deletes, and
// the service ends that thread before it is destroyed.
template <class T>
class ClServiceInstance {
public:
    static T* get()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        T* instance = s_pInstance.load();
        if (instance == nullptr) {
            instance = new T();
            s_pInstance.store(instance);
        }
        return instance;
    }

    static T* existing() { return s_pInstance.load(); }

    static void destroy()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        delete s_pInstance.exchange(nullptr);
    }

    // Runs f(instance) under the mutex when the instance exists; false when it does not.
    template <class F>
    static bool use(F&& f)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        T* instance = s_pInstance.load();
        if (instance == nullptr) {
            return false;
        }
        f(*instance);
        return true;
    }

private:
    static inline std::mutex s_mutex;
    static inline std::atomic<T*> s_pInstance{nullptr};
};

// A service class T derives ClServiceAccessors<T> (and befriends ClServiceInstance<T>) for its accessors.
template <class T>
class ClServiceAccessors {
public:
    // Makes the one instance on first use.
    static T* getInstance() { return ClServiceInstance<T>::get(); }
    // The instance, or null when none exists (never makes one).
    static T* existingInstance() { return ClServiceInstance<T>::existing(); }
    // Deletes the instance; the accessor then gives null again.
    static void destroyInstance() { ClServiceInstance<T>::destroy(); }
};
