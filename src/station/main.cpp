// brivonkt70d: the station service. Builds the port, the line, the records and the socket,
// serves until SIGINT or SIGTERM, and leaves the port and the socket as it found them.

#include "MetricsServer.h"
#include "MetricsText.h"
#ifdef KT70_MQTT
#include "MqttPublisher.h"
#endif
#include "PeerCredentials.h"
#include "Roles.h"
#include "StationArguments.h"
#include "StationLine.h"
#include "StationLog.h"
#include "StationService.h"
#include "SystemdNotify.h"
#include "UnixSocketServer.h"

#include "comm/PosixSerialPort.h"
#include "model/AppConfig.h"
#include "record/ProductionRecord.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>

#ifndef KT70_VERSION
#define KT70_VERSION "0"
#endif

int main(int argc, char** argv) {
    using namespace kt70;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<StationOptions> parsed = ParseStationArguments(args, &error);
    if (!parsed) {
        std::fprintf(stderr, "brivonkt70d: %s\n%s", error.c_str(), kStationUsage);
        return 2;
    }
    StationOptions options = *parsed;
    if (options.help) {
        std::fputs(kStationUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brivonkt70d %s\n", KT70_VERSION);
        return 0;
    }
    if (!CompleteStationOptions(options, &error)) {
        std::fprintf(stderr, "brivonkt70d: %s\n", error.c_str());
        return 2;
    }

    // The stop signals are taken by one thread of their own; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const AppConfig config(options.configDir + "/BrivonKT70.ini");
    const Peer self = ThisProcess();
    std::vector<std::string> problems;
    RoleTable roles = LoadRoles(options.configDir + "/brivonkt70d.roles", self.uid, &problems);
    for (const std::string& problem : problems) {
        StationLogLine("roles: " + problem);
    }

    UnixSocketServer server(SocketLimits{}, StationLogLine);
    if (!server.Listen(options.socket, &error)) {
        StationLogLine(error);
        return 1;
    }
    StationService service(server, {options.station, options.port}, std::move(roles),
                           StationLogLine);

    std::unique_ptr<ProductionRecord> record;
    if (config.ReadRecordEnabled()) {
        record = std::make_unique<ProductionRecord>(config.ReadRecordFolder(), options.station);
        record->onFailure = [](const std::string& reason, bool) {
            StationLogLine("records: " + reason);
        };
        if (!record->SetRecording(true, &error)) {
            StationLogLine("records off: " + error);
        } else {
            StationLogLine("recording into " + record->Folder());
        }
        service.SetRecord(record.get());
    }

#ifdef KT70_MQTT
    // MQTT only with [MQTT] Enabled=1; a bad key leaves it off with the key named in the log.
    std::unique_ptr<MqttPublisher> mqtt;
    MqttConfigRead mqttConfig = ReadMqttSettings(config, options.station);
    for (const std::string& problem : mqttConfig.problems) {
        StationLogLine("mqtt off: [MQTT] " + problem);
    }
    if (mqttConfig.settings) {
        mqtt = std::make_unique<MqttPublisher>(std::move(*mqttConfig.settings), KT70_VERSION,
                                               StationLogLine);
        service.SetEventSink(
            [publisher = mqtt.get()](const RecordEvent& event, const std::string& who) {
                publisher->Event(event, who);
            });
    }
#endif

    StationLineOptions lineOptions;
    lineOptions.portLabel = options.port;
    if (options.device.empty()) {
        lineOptions.portNumber = options.portNumber;
        lineOptions.resolver = config.PortResolver();
    } else {
        lineOptions.resolver = [device = options.device](int) { return device; };
    }
    PosixSerialPort port;
    StationLine::Observer observer = service.LineObserver();
#ifdef KT70_MQTT
    if (mqtt) {
        observer = mqtt->Tap(std::move(observer));
    }
#endif
    StationLine line(port, lineOptions, std::move(observer));
    service.SetLine(&line);

    // Off unless asked for; a port that cannot be had ends the start, so that systemd shows the
    // failure instead of a service whose scrapes fail.
    std::unique_ptr<MetricsServer> metrics;
    if (options.metricsPort != 0) {
        metrics = std::make_unique<MetricsServer>(
            [&line] { return MetricsText(line.Status(), line.Exchanges(), KT70_VERSION); },
            StationLogLine);
        if (!metrics->Start(options.metricsAddress, options.metricsPort, &error)) {
            StationLogLine(error);
            return 1;
        }
        StationLogLine("metrics at http://" +
                       HostPort(options.metricsAddress, options.metricsPort) + "/metrics");
    }

#ifdef KT70_MQTT
    // After everything that may still end the start: the publisher uses the line.
    if (mqtt) {
        mqtt->SetLine(&line);
        mqtt->Start();
    }
#endif

    std::atomic<bool> signalled{false};
    std::thread signals([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        server.Stop();
    });

    StationLogLine("station " + options.station + " on " + options.port + ", serving at " +
                   options.socket);
    line.Start();
    NotifyReady(); // the socket listens: clients can connect from now on
    server.Run(service);
    NotifyStopping();
    StationLogLine("stopping");
#ifdef KT70_MQTT
    if (mqtt) {
        mqtt->Stop(); // "offline" on status, before the line goes
    }
#endif
    if (!signalled) {
        pthread_kill(signals.native_handle(), SIGTERM);
    }
    signals.join();
    return 0;
}
