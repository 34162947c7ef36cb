#pragma once

// The station's methods: the JSON-RPC requests of every client, answered from the snapshot
// cache or turned into work on the line, with the role each write needs, the engineering lease,
// the subscriptions and the jobs of the bulk transfers. Runs on the transport's thread; what the
// line reports is brought there through ClientHub::Post.

#include "ClientHub.h"
#include "Roles.h"
#include "RpcMessages.h"
#include "StationLine.h"

#include "record/ProductionRecord.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kt70 {

struct StationInfo {
    std::string station; ///< the station's name
    std::string port;    ///< the port as given
};

class StationService final : public ClientHandler {
public:
    using LogFunction = std::function<void(const std::string&)>;
    using Clock = std::chrono::steady_clock;

    StationService(ClientHub& hub, StationInfo info, RoleTable roles, LogFunction log);

    /// The line this service drives; set before the transport runs.
    void SetLine(StationLine* line) { line_ = line; }
    /// The production records of the station, when they are on; fed on the line's thread.
    void SetRecord(ProductionRecord* record) { record_ = record; }
    /// Every row of the event log as it happens, with the user who caused it when the service
    /// knows (a client's write), else empty; called on the line's thread. Set before the line runs.
    using EventSink = std::function<void(const RecordEvent&, const std::string& who)>;
    void SetEventSink(EventSink sink) { eventSink_ = std::move(sink); }
    /// What the line reports, for StationLine's constructor.
    StationLine::Observer LineObserver();

    void Connected(ClientId client, const Peer& peer) override;
    void Line(ClientId client, std::string_view line) override;
    void Disconnected(ClientId client) override;

private:
    struct Client {
        Peer peer;
        Role role = Role::Viewer;
        bool subscribed = false;
    };
    struct Lease {
        ClientId client = 0;
        Peer peer;
        std::chrono::system_clock::time_point since;
        Clock::time_point expires;
    };
    using Params = const nlohmann::json&;

    void Dispatch(ClientId id, Client& client, const RpcRequest& request);
    void Reply(ClientId id, const RpcRequest& request, nlohmann::json result);
    void Error(ClientId id, const RpcRequest& request, int code, const std::string& message,
               const nlohmann::json& data = nullptr);
    bool Permitted(ClientId id, const Client& client, const RpcRequest& request, Role needed);
    /// The lease, when one is held and has not expired.
    const Lease* CurrentLease();

    void ServerInfo(ClientId id, const RpcRequest& request);
    void StatusGet(ClientId id, const RpcRequest& request);
    void Control(ClientId id, const Client& client, const RpcRequest& request);
    void ReadAll(ClientId id, const RpcRequest& request);
    void WriteAll(ClientId id, const Client& client, const RpcRequest& request);
    void Acquire(ClientId id, const Client& client, const RpcRequest& request);
    void ReleaseLease(ClientId id, const RpcRequest& request);
    void Transact(ClientId id, const Client& client, const RpcRequest& request);

    /// The line's outcome of a write, answered and logged with who asked.
    void Finish(ClientId id, const RpcRequest& request, const std::string& what, const Peer& peer,
                const LineOutcome& outcome);
    void LogWrite(const Peer& peer, const std::string& what, const std::string& outcome);
    void Broadcast(const std::string& method, const nlohmann::json& params);
    void RecordEventOf(const RecordEvent& event, const std::string& who);

    ClientHub& hub_;
    StationInfo info_;
    RoleTable roles_;
    LogFunction log_;
    StationLine* line_ = nullptr;
    ProductionRecord* record_ = nullptr;
    EventSink eventSink_;
    std::mutex recordMutex_; ///< the record is fed from the line's and the transport's threads

    std::map<ClientId, Client> clients_;
    /// status.get's answer for one read and state of the line, with age 0.
    struct StatusAnswer {
        uint64_t seq = 0;
        bool online = false;
        std::string reason;
        nlohmann::json body;
    };
    std::optional<StatusAnswer> statusCache_;
    std::optional<Lease> lease_;
    uint64_t nextJob_ = 1;
};

} // namespace kt70
