// TMdnsPublisher: the instrument found by name. Through the system's Avahi
// daemon (avahi-client, over D-Bus; it shares the host's one responder), it
// publishes one service instance per generator for each way in that is on
// (MdnsRecords.h), only where the program listens: nothing on the loopback,
// on every interface but the loopback for a wildcard address, else on the
// interface that holds the address.
//
// Avahi runs on the bridge's event loop (TAvahiQtPoll). With no daemon, a
// warning says so once and the rest goes on; the client waits for one and
// publishes when it comes, and when the daemon goes away and comes back the
// records come back. A name taken on the network is replaced by Avahi's
// alternative ("NAME #2"), and a warning says so. The records stay while the
// program runs, whatever becomes of a generator's port (it is still that
// board's generator), and are withdrawn when the publisher is destroyed.
#pragma once

#include "instrument/mdns/AvahiQtPoll.h"
#include "instrument/mdns/MdnsRecords.h"
#include "instrument/session/WayIn.h"

#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMdnsPublisher : public TWayIn {
public:
    // How often a client is made again when none can be (no D-Bus).
    static constexpr int kRetryMs = 5000;

    // One generator's instance as it stands.
    struct TInstance {
        std::string Name; // empty until the daemon first runs (it names the host)
        std::vector<TMdnsService> Services;
        bool Established = false; // announced on the network
    };

    // `baseName` as --mdns-name gives it (Mdns::InstanceName); empty: the default.
    TMdnsPublisher(std::vector<TMdnsGenerator> generators, TMdnsWays ways, std::string baseName = {});
    ~TMdnsPublisher() override;
    TMdnsPublisher(const TMdnsPublisher&) = delete;
    TMdnsPublisher& operator=(const TMdnsPublisher&) = delete;

    // Publishes for `address`; Off (silently) on the loopback.
    EStart Start(const QHostAddress& address, std::string& error) override;
    // No resource of its own: it tells where the others are.
    std::string Resource(const std::string&, std::size_t = 0) const override { return {}; }
    std::string Name() const override { return "mDNS"; }

    // The host name Avahi publishes ("board.local"), once its daemon runs.
    const std::string& HostName() const { return fHostName; }
    const std::vector<TInstance>& Instances() const { return fInstances; }
    // While nothing is announced, why ("waiting for the Avahi daemon").
    const std::string& Note() const { return fNote; }

    // Called after each change of the above.
    std::function<void()> OnChange;
    // Called when generator k's records are announced (again).
    std::function<void(std::size_t k)> OnEstablished;

    // Whether `name` may name an instance (UTF-8, 1 to 63 bytes).
    static bool ValidName(const std::string& name);

private:
    struct TGroup {
        TMdnsPublisher* Owner;
        std::size_t Index;
        AvahiEntryGroup* Group = nullptr;
    };
    static void OnClient(AvahiClient* client, AvahiClientState state, void* self);
    static void OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* slot);
    void ClientState(AvahiClient* client, AvahiClientState state);
    void GroupState(TGroup& group, AvahiEntryGroup* entries, AvahiEntryGroupState state);
    void Connect();
    void Reconnect();
    void Register(TGroup& group);
    void Rename(std::size_t k);
    void Withdrawn(const std::string& note);
    void Absent(const std::string& warning);
    void Changed();

    std::vector<TMdnsGenerator> fGenerators;
    std::string fBaseName;
    std::vector<TInstance> fInstances;
    std::vector<std::unique_ptr<TGroup>> fGroups;
    AvahiIfIndex fInterface = AVAHI_IF_UNSPEC;
    AvahiProtocol fProtocol = AVAHI_PROTO_UNSPEC;
    std::unique_ptr<TAvahiQtPoll> fPoll;
    AvahiClient* fClient = nullptr;
    std::string fHostName;
    std::string fNote = "not started";
    // The daemon's absence has been said since it last ran.
    bool fSaidAbsent = false;
    QTimer fReconnect; // a client made again, outside Avahi's own callback
};
