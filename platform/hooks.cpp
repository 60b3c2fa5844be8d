#include "platform/hooks.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Hooks are read from any thread while a test or the program may replace them, so each is held
// behind an atomic shared pointer: a caller keeps the hook it loaded alive for its whole call.
template <typename Hook>
class hook_slot {
  public:
    void set(Hook hook) {
        // Installs are rare; the lock keeps the flag and the pointer in step between two of them.
        static std::mutex installing;
        std::lock_guard lock(installing);
        const bool installed = static_cast<bool>(hook);
        slot_.store(installed ? std::make_shared<const Hook>(std::move(hook)) : nullptr);
        installed_.store(installed, std::memory_order_release);
    }
    // The flag spares the encoders, which pump after every byte, the shared pointer's lock
    // while no hook is installed.
    std::shared_ptr<const Hook> get() const {
        return installed_.load(std::memory_order_acquire) ? slot_.load() : nullptr;
    }

  private:
    std::atomic<std::shared_ptr<const Hook>> slot_;
    std::atomic<bool> installed_{false};
};

hook_slot<event_pump> pump_slot;
hook_slot<message_box_service> message_box_slot;
hook_slot<window_lister> lister_slot;

}  // namespace

void set_event_pump(event_pump pump) {
    pump_slot.set(std::move(pump));
}

void pump_events() {
    if (auto pump = pump_slot.get()) {
        (*pump)();
    }
}

void set_message_box_service(message_box_service service) {
    message_box_slot.set(std::move(service));
}

int show_message_box(std::uintptr_t owner, const std::string& message, const std::string& title,
                     int style) {
    if (auto service = message_box_slot.get()) {
        return (*service)(owner, message, title, style);
    }
    return 0;
}

void set_window_lister(window_lister lister) {
    lister_slot.set(std::move(lister));
}

std::vector<top_level_window> list_top_level_windows() {
    if (auto lister = lister_slot.get()) {
        return (*lister)();
    }
    return {};
}

}  // namespace platform
