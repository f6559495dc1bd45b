#pragma once
// Whether the gamemode daemon has a game registered, from its D-Bus interface on the
// session bus: the "ClientCount" property, read again whenever the daemon announces a game
// (GameRegistered, GameUnregistered, PropertiesChanged) and whenever it appears on the bus.
// Nothing here blocks: every call is asynchronous and answered on the owner's event loop.
#include <functional>
#include <memory>
#include <optional>

namespace autoswitch {

inline constexpr const char* kGameModeService = "com.feralinteractive.GameMode";
inline constexpr const char* kGameModePath = "/com/feralinteractive/GameMode";
inline constexpr const char* kGameModeInterface = "com.feralinteractive.GameMode";

class GameModeWatch {
public:
    // active: nullopt while no daemon is on the bus, else whether a game is registered.
    // Called on the thread that made the watch (it needs a Qt event loop), only on changes.
    using Handler = std::function<void(std::optional<bool> active)>;

    explicit GameModeWatch(Handler handler);
    ~GameModeWatch();
    GameModeWatch(const GameModeWatch&) = delete;
    GameModeWatch& operator=(const GameModeWatch&) = delete;

    // The last known state.
    std::optional<bool> Active() const;
    // True when a session bus was reached.
    bool OnBus() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace autoswitch
