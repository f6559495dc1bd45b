#pragma once
// The locked request/response channel over one interface: 64-byte command
// reports out, one reply in, and the device commands built on that exchange.
#include "hid/HidDevice.h"
#include "hid/HidResults.h"
#include "hid/ReportProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class CHidChannel {
public:
    CHidChannel() = default;
    CHidChannel(const CHidChannel&) = delete;
    CHidChannel& operator=(const CHidChannel&) = delete;

    // One full exchange with the "命令"/"返回" debug dump. 1, 0 (not open / read failed), -1 (write failed).
    [[nodiscard]] int Transact(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                               size_t& transferred);
    // The lighting-stream exchange: one read, 1000 ms, no busy flag, no dump.
    [[nodiscard]] int TransactQuick(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                                    size_t& transferred);
    // False and no change above 512.
    [[nodiscard]] bool SetDataSize(uint16_t n);

    // Device commands (results in hid/HidResults.h).
    [[nodiscard]] int OpenConfig();
    [[nodiscard]] int CloseConfig();
    [[nodiscard]] int ReadDeviceInfo(hid::proto::DeviceInfo& info);
    [[nodiscard]] int ReadBlock(uint8_t* destination, size_t length, uint16_t baseOffset);
    [[nodiscard]] int WriteBlock(const uint8_t* source, size_t length, uint16_t baseOffset);
    [[nodiscard]] int ReadKeyMap(uint8_t* destination); // dataSize bytes
    [[nodiscard]] int WriteKeyMap(const uint8_t* source, unsigned bank); // dataSize bytes; bank 0 or 1
    [[nodiscard]] int StreamLightFrame(const uint8_t* frame, size_t length);
    [[nodiscard]] int WriteMacroImage(const uint8_t* image, size_t length);
    [[nodiscard]] int ReadBytes(uint8_t* destination, uint8_t count, uint16_t offset); // count up to 56
    [[nodiscard]] int ReadKeyLedTable(uint8_t* destination); // dataSize / 3 bytes
    [[nodiscard]] bool ProbeOnline();

    int TimeoutMs() const { return wireless ? 5000 : 1000; }

    // Holds the channel for one command or a sequence of them: counts as a waiting command
    // (so the lighting stream stays off the channel from now on), then takes commandLock.
    // Every command takes one itself; a device sequence may hold one around its commands.
    class CommandHold {
    public:
        explicit CommandHold(CHidChannel& channel);
        ~CommandHold();
        CommandHold(const CommandHold&) = delete;
        CommandHold& operator=(const CommandHold&) = delete;

    private:
        CHidChannel& channel_;
    };

    // True while a command waits for the channel or runs; the lighting stream drops its
    // chunks meanwhile, and its worker holds the next frame back until this is false.
    bool CommandPending() const { return busy || commandsPending_.load() > 0; }
    // Lighting chunks dropped so far because a command had the channel.
    uint64_t DroppedLightChunks() const { return droppedLightChunks_.load(); }

    // --- state, in the order the rest of the program knows it ---
    uint16_t dataSize = 512;
    std::atomic<bool> busy{false}; // a full Transact is running; the light stream drops chunks meanwhile
    uint16_t reserved[4] = {0, 0, 0, 0};
    std::atomic<bool> opened{false}; // set by the owner after it opened hid
    CHidDevice hid;
    // Recursive, like the critical sections the device code was written for: a device
    // sequence may hold commandLock and call commands that take it again.
    // Lock order: commandLock before ioLock, lightLock before ioLock; the stream never
    // takes commandLock, and nothing takes commandLock or lightLock while holding ioLock.
    std::recursive_mutex ioLock; // one whole exchange (write and its reads)
    std::recursive_mutex commandLock; // one whole command
    std::recursive_mutex lightLock; // one lighting-stream exchange
    bool wireless = false;
    uint8_t chunkSize = 56;

private:
    void DropLightChunk();

    std::atomic<int> commandsPending_{0}; // commands holding or waiting for commandLock
    std::atomic<uint64_t> droppedLightChunks_{0};

    int Exchange(const hid::proto::Report& request, hid::proto::Report& reply);
    int ChunkedWrite(uint8_t command, const uint8_t* source, size_t length, uint32_t baseOffset);
    int ChunkedRead(uint8_t command, uint8_t* destination, size_t length, uint32_t baseOffset);
    int SimpleCommand(uint8_t command);
};
