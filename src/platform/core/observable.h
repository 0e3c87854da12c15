#pragma once

// An observable value: every set() calls the observers, whether or not the
// value changed, so that whatever shows the value follows each assignment.
// Observers run synchronously on the setting thread, after the new value is
// stored, in registration order; an observer may set the value again or
// remove observers (itself included) while it runs. A Subscription removes
// its observer when it is destroyed and may outlive the observable.
//
// Threads: one thread (for the interface, the main thread) owns an
// observable; nothing here is locked.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qf {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : cancel_(std::make_unique<Cancel>(std::move(cancel))) {}

    // Removes the observer now.
    void reset() { cancel_.reset(); }

private:
    struct Cancel {
        explicit Cancel(std::function<void()> run) : run(std::move(run)) {}
        Cancel(const Cancel&) = delete;
        Cancel& operator=(const Cancel&) = delete;
        ~Cancel() {
            if (run) run();
        }
        std::function<void()> run;
    };
    std::unique_ptr<Cancel> cancel_;
};

template <class T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    // Stores value, then calls every observer with it.
    void set(T value) {
        value_ = std::move(value);
        notify();
    }

    // Calls the observers with the current value.
    void notify() {
        // A copy of the list: observers may subscribe or unsubscribe meanwhile.
        const auto current = observers_->entries;
        for (const auto& entry : current) {
            if (observers_->contains(entry.id)) entry.observer(value_);
        }
    }

    // Registers observer; with initial, it is called with the current value
    // at once (as an initial notification). Observing leaves the value as it
    // is, so an owner may hand out a const observable as a read-only view.
    [[nodiscard]] Subscription observe(Observer observer, bool initial = false) const {
        const std::uint64_t id = ++observers_->lastId;
        observers_->entries.push_back({id, observer});
        if (initial) observer(value_);
        return Subscription([weak = std::weak_ptr<Observers>(observers_), id] {
            if (auto observers = weak.lock()) observers->remove(id);
        });
    }

private:
    struct Entry {
        std::uint64_t id;
        Observer observer;
    };
    struct Observers {
        std::vector<Entry> entries;
        std::uint64_t lastId = 0;
        bool contains(std::uint64_t id) const {
            for (const auto& entry : entries) {
                if (entry.id == id) return true;
            }
            return false;
        }
        void remove(std::uint64_t id) {
            std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
        }
    };

    T value_{};
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace qf
