/*
 * Matches the service's answers to the requests sent and keeps what arrives in between. Call sends
 * one request and reads lines until the one with its id comes; objects without an id go to
 * notifications_, from which NextNotification takes them in the order they came. Both read the
 * same socket, so a call made between two waits does not lose the notifications it meets.
 */
#include "StationRpc.h"

namespace kt70 {

using nlohmann::json;

RpcAnswer StationRpc::Call(const std::string& method, const json& params) {
    const int id = nextId_++;
    json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    // JSON-RPC allows only an object or an array as params, so for null the member is left out.
    if (!params.is_null()) {
        request["params"] = params;
    }
    const std::string line = request.dump();
    if (trace_) {
        trace_('>', line);
    }
    RpcAnswer answer;
    if (!socket_.SendLine(line, &answer.message)) {
        return answer;
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole loop: notifications that keep coming do not extend it.
    const auto giveUp = Clock::now() + kAnswerPatience;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) {
            answer.message = "no answer from the station service";
            return answer;
        }
        std::string text;
        switch (socket_.ReadLine(text, left, &answer.message)) {
        case StationSocket::Read::Line:
            break;
        case StationSocket::Read::Timeout:
            continue; // a signal cut the wait short; the answer is still due
        case StationSocket::Read::Closed:
            answer.message = "the station service closed the connection";
            return answer;
        case StationSocket::Read::Failed:
            return answer;
        }
        if (trace_) {
            trace_('<', text);
        }
        // With exceptions turned off, broken text gives a discarded value, which is not an object
        // and ends the call below.
        json message = json::parse(text, nullptr, false);
        if (!message.is_object()) {
            answer.message = "the station service sent a line that is not a JSON object";
            return answer;
        }
        const auto found = message.find("id");
        if (found == message.end()) {
            notifications_.push_back(std::move(message));
            continue;
        }
        // For example, request 4 ran out of time and its late answer turns up while request 5 is
        // waiting.
        if (*found != id) {
            continue; // an answer to nothing this client is waiting for
        }
        if (const auto result = message.find("result"); result != message.end()) {
            answer.ok = true;
            answer.result = *result;
            return answer;
        }
        // A missing error becomes an empty object, so it fails the same test for a code as a
        // malformed one.
        const json error = message.value("error", json::object());
        if (!error.is_object() || !error.contains("code") || !error["code"].is_number_integer()) {
            answer.message = "the station service sent an answer without a result or an error";
            return answer;
        }
        answer.code = error["code"].get<int>();
        answer.message = error.value("message", std::string("no reason given"));
        answer.data = error.value("data", json());
        return answer;
    }
}

StationRpc::Wait StationRpc::NextNotification(json& notification,
                                              std::chrono::milliseconds patience,
                                              std::string* reason) {
    // Notifications kept by Call are handed out first, without touching the socket.
    while (notifications_.empty()) {
        std::string text;
        switch (socket_.ReadLine(text, patience, reason)) {
        case StationSocket::Read::Line:
            break;
        case StationSocket::Read::Timeout:
            return Wait::Timeout;
        case StationSocket::Read::Closed:
            if (reason != nullptr) {
                *reason = "the station service closed the connection";
            }
            return Wait::Closed;
        case StationSocket::Read::Failed:
            return Wait::Closed;
        }
        if (trace_) {
            trace_('<', text);
        }
        json message = json::parse(text, nullptr, false);
        // Late answers and unreadable lines are dropped here and the wait goes on, whereas Call
        // gives up on an unreadable line.
        if (message.is_object() && !message.contains("id") && message.contains("method")) {
            notifications_.push_back(std::move(message));
        }
    }
    notification = std::move(notifications_.front());
    notifications_.pop_front();
    return Wait::Notification;
}

} // namespace kt70
