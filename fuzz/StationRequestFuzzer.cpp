// A request line of the station service: whatever a client sends, the parser gives a request with
// a method and object-or-array parameters, or an error with a JSON-RPC code; the answer built
// from either is one line of valid JSON. The settings reader behind settings.write_all gets
// the parameters too: it accepts them or gives a reason.

#include "FuzzSupport.h"
#include "record/SettingsJson.h"
#include "station/RpcMessages.h"

#include <cstdint>
#include <string_view>

namespace kt70::fuzz {
namespace {

void Parse(std::string_view line) {
    auto parsed = ParseRequest(line);
    std::string answer;
    if (const auto* error = std::get_if<RpcError>(&parsed)) {
        Require(error->code <= -32600 && error->code >= -32700, "an error code outside the range");
        Require(!error->message.empty(), "an error without a message");
        answer = ErrorLine(*error);
    } else {
        const RpcRequest& request = std::get<RpcRequest>(parsed);
        Require(request.params.is_object() || request.params.is_array(),
                "parameters that are neither an object nor an array");
        ParameterSet set;
        std::string reason;
        Require(SettingsFromJson(request.params, set, &reason) || !reason.empty(),
                "settings refused without a reason");
        answer = ResultLine(request.id, request.method);
    }
    Require(answer.find('\n') == std::string::npos, "an answer of more than one line");
    Require(!nlohmann::json::parse(answer, nullptr, false).is_discarded(),
            "an answer that is not JSON");
}

} // namespace
} // namespace kt70::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kt70::fuzz::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
