/*
 * Announces each generator's services on the network through the Avahi daemon and keeps the names,
 * the note and the established flags in step with what the daemon reports. Start settles the
 * interface and protocol, and Connect makes the client; from there Avahi's callbacks drive
 * everything. A running client registers the groups, and each group's state then marks its
 * instance established or gives it another name. When the client fails, the instances are marked
 * as not established and a timer replaces the client. The same index ties a generator, its
 * instance and its group together.
 */
#include "instrument/mdns/MdnsPublisher.h"

#include <QNetworkInterface>

#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The interface that holds `address`: false when none does.
bool InterfaceOf(const QHostAddress& address, QNetworkInterface& found) {
    // Strict conversion keeps an IPv4 address from matching its IPv4-mapped IPv6 form.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().isEqual(address, QHostAddress::StrictConversion)) {
                found = i;
                return true;
            }
    return false;
}

} // namespace

TMdnsPublisher::TMdnsPublisher(std::vector<TMdnsGenerator> generators, TMdnsWays ways, std::string baseName)
    : fGenerators(std::move(generators)), fBaseName(std::move(baseName)) {
    for (std::size_t k = 0; k < fGenerators.size(); ++k) {
        fInstances.push_back({{}, Mdns::Services(fGenerators[k], ways), false});
        // Each group lives on the heap because Avahi keeps its address as callback data, and a
        // growing vector would move it.
        fGroups.push_back(std::make_unique<TGroup>(TGroup{this, k, nullptr}));
    }
    fReconnect.setSingleShot(true);
    QObject::connect(&fReconnect, &QTimer::timeout, &fReconnect, [this] { Reconnect(); });
}

TMdnsPublisher::~TMdnsPublisher() {
    // Cleared first, so that nothing that happens while the client is freed reaches the owner.
    OnChange = nullptr;
    OnEstablished = nullptr;
    fReconnect.stop();
    // Freeing the client frees its entry groups: the daemon withdraws the
    // records (it sends their goodbyes) before the call returns.
    if (fClient) avahi_client_free(fClient);
    fClient = nullptr;
    // The client frees its watches and timeouts through the poll, so the poll must go after it.
    fPoll.reset();
}

bool TMdnsPublisher::ValidName(const std::string& name) { return avahi_is_valid_service_name(name.c_str()) != 0; }

// Off means that nothing will be published, with the reason in fNote. Serving does not mean that a
// daemon was found: Connect and the callbacks go on waiting for one.
TWayIn::EStart TMdnsPublisher::Start(const QHostAddress& address, std::string&) {
    if (address.isLoopback()) {
        fNote = "not published: fgen-scpi listens on the loopback only";
        return EStart::Off;
    }
    // A wildcard address sets only the protocol: IPv4, IPv6 or both. Only a particular address
    // ties the records to one interface.
    if (address == QHostAddress(QHostAddress::AnyIPv4)) {
        fProtocol = AVAHI_PROTO_INET;
    } else if (address == QHostAddress(QHostAddress::AnyIPv6)) {
        fProtocol = AVAHI_PROTO_INET6;
    } else if (address == QHostAddress(QHostAddress::Any)) {
        fProtocol = AVAHI_PROTO_UNSPEC;
    } else {
        QNetworkInterface holder;
        if (!InterfaceOf(address, holder)) {
            fNote = "not published: no interface holds " + address.toString().toStdString();
            Warn("mDNS: " + fNote);
            return EStart::Off;
        }
        // The loopback interface can also hold addresses that isLoopback() does not recognise,
        // such as a private one added to it.
        if (holder.flags() & QNetworkInterface::IsLoopBack) {
            fNote = "not published: fgen-scpi listens on the loopback only";
            return EStart::Off;
        }
        // Qt's index is the system's interface index, which Avahi uses as well.
        fInterface = holder.index();
        fProtocol = address.protocol() == QAbstractSocket::IPv6Protocol ? AVAHI_PROTO_INET6 : AVAHI_PROTO_INET;
    }
    fPoll = std::make_unique<TAvahiQtPoll>();
    Connect();
    return EStart::Serving;
}

void TMdnsPublisher::Connect() {
    int error = 0;
    // NO_FAIL: with no daemon, the client waits for one (CONNECTING) instead
    // of failing, and publishes once it is there.
    AvahiClient* client = avahi_client_new(fPoll->Api(), AVAHI_CLIENT_NO_FAIL, &OnClient, this, &error);
    if (client) {
        fClient = client;
        return;
    }
    // Not even that: no system bus to wait on. Tried again later.
    fClient = nullptr;
    // ClientState may already have run inside the failed call and started the timer; only the wait
    // set below should count.
    fReconnect.stop();
    Absent(std::string("no Avahi daemon can be reached through D-Bus (") + avahi_strerror(error) + "); published once one runs");
    fReconnect.start(kRetryMs);
}

// Runs from the timer, so a failed client is freed after its callback has returned. The group
// pointers must be null before Connect, because the new client may report itself running at once,
// and Register would then use groups freed with the old one.
void TMdnsPublisher::Reconnect() {
    for (auto& g : fGroups) g->Group = nullptr; // freed with their client
    if (fClient) avahi_client_free(fClient);
    fClient = nullptr;
    Connect();
}

void TMdnsPublisher::OnClient(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<TMdnsPublisher*>(self)->ClientState(client, state);
}

// The slot is the TGroup handed over when the group was made; its index tells which instance the
// state is for.
void TMdnsPublisher::OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* slot) {
    auto* g = static_cast<TGroup*>(slot);
    g->Owner->GroupState(*g, group, state);
}

void TMdnsPublisher::ClientState(AvahiClient* client, AvahiClientState state) {
    // The first call comes from inside avahi_client_new, before it returns.
    fClient = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING: {
        // The next loss of the daemon is worth a warning again.
        fSaidAbsent = false;
        const char* fqdn = avahi_client_get_host_name_fqdn(client);
        const char* host = avahi_client_get_host_name(client);
        fHostName = fqdn ? fqdn : "";
        fNote = "being announced";
        // Named once, the first time: a name stays what it became.
        for (std::size_t k = 0; k < fInstances.size(); ++k)
            if (fInstances[k].Name.empty())
                fInstances[k].Name = Mdns::InstanceName(fBaseName, fGenerators[k], k, host ? host : "");
        // Register passes over groups that still hold entries, so coming back to this state adds
        // again only what was reset or never added.
        for (auto& g : fGroups) Register(*g);
        Changed();
        break;
    }
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon (re)establishes the host's name: the records wait for it,
        // and are added again once it runs.
        for (auto& g : fGroups)
            if (g->Group) avahi_entry_group_reset(g->Group);
        Withdrawn("waiting for the Avahi daemon to establish the host's name");
        break;
    case AVAHI_CLIENT_CONNECTING:
        Absent("no Avahi daemon answers; published once one runs");
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_client_errno(client);
        if (error == AVAHI_ERR_DISCONNECTED) {
            // The daemon (or the bus) went away: a new client waits for it.
            Absent("the Avahi daemon has gone; published again once one runs");
            // No delay is needed, since the new client itself waits for the daemon; going through
            // the timer merely lets this callback return first. Other failures could repeat at
            // once, so they wait kRetryMs.
            fReconnect.start(0);
        } else {
            Absent(std::string("the Avahi client failed (") + avahi_strerror(error) + "); tried again");
            fReconnect.start(kRetryMs);
        }
        break;
    }
    }
}

// Warns once for each spell without a daemon. When the daemon goes, that is logged; the new
// client's CONNECTING state then comes here too but stays silent, as fSaidAbsent is set until a
// client runs.
void TMdnsPublisher::Absent(const std::string& warning) {
    for (TInstance& i : fInstances) i.Established = false;
    if (!fSaidAbsent) Warn("mDNS: " + warning);
    fSaidAbsent = true;
    fHostName.clear();
    fNote = "not published: waiting for the Avahi daemon";
    Changed();
}

// Unlike Absent, this gives no warning and keeps the host name: the daemon is there and only busy
// with its name.
void TMdnsPublisher::Withdrawn(const std::string& note) {
    for (TInstance& i : fInstances) i.Established = false;
    fNote = note;
    Changed();
}

// Puts an instance's services into its group and commits them together. It returns quietly unless
// the client is running, as ClientState calls it for each group once that is so.
void TMdnsPublisher::Register(TGroup& g) {
    if (!fClient || avahi_client_get_state(fClient) != AVAHI_CLIENT_S_RUNNING) return;
    TInstance& instance = fInstances[g.Index];
    if (instance.Services.empty()) return;
    if (!g.Group) {
        g.Group = avahi_entry_group_new(fClient, &OnGroup, &g);
        if (!g.Group) {
            Warn("mDNS: " + Quoted(instance.Name) + " not published: " + avahi_strerror(avahi_client_errno(fClient)));
            return;
        }
    }
    if (!avahi_entry_group_is_empty(g.Group)) return; // added already: being announced
    // Each round adds all the services under one name. If any of them collides, the whole group is
    // emptied and begun again under the next name, so that the types of one generator do not end
    // up under different names.
    for (;;) {
        int result = 0;
        for (const TMdnsService& s : instance.Services) {
            std::vector<const char*> txt;
            for (const std::string& t : s.Txt) txt.push_back(t.c_str());
            AvahiStringList* list =
                txt.empty() ? nullptr : avahi_string_list_new_from_array(txt.data(), static_cast<int>(txt.size()));
            result = avahi_entry_group_add_service_strlst(g.Group, fInterface, fProtocol, AvahiPublishFlags(0),
                                                          instance.Name.c_str(), s.Type.c_str(), nullptr, nullptr,
                                                          s.Port, list);
            // The list is freed whether or not the service was added, and freeing a null list does
            // nothing.
            avahi_string_list_free(list);
            if (result < 0) break;
        }
        if (result == AVAHI_ERR_COLLISION) { // taken by another program of this host
            avahi_entry_group_reset(g.Group);
            Rename(g.Index);
            continue;
        }
        if (result < 0) {
            avahi_entry_group_reset(g.Group);
            Warn("mDNS: " + Quoted(instance.Name) + " not published: " + avahi_strerror(result));
            return;
        }
        break;
    }
    // Until the commit nothing is announced. Success here only means that the daemon has taken the
    // entries; whether the name holds on the network comes later, through GroupState.
    if (const int result = avahi_entry_group_commit(g.Group); result < 0)
        Warn("mDNS: " + Quoted(instance.Name) + " not published: " + avahi_strerror(result));
}

void TMdnsPublisher::GroupState(TGroup& g, AvahiEntryGroup* entries, AvahiEntryGroupState state) {
    TInstance& instance = fInstances[g.Index];
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        instance.Established = true;
        // The note is shared by all the generators, so the first one established clears it.
        fNote.clear();
        Changed();
        if (OnEstablished) OnEstablished(g.Index);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host on the network announces this name.
        avahi_entry_group_reset(entries);
        Rename(g.Index);
        g.Group = entries;
        // The group was emptied above, so Register adds the services under the new name instead of
        // taking them as already announced.
        Register(g);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        instance.Established = false;
        Warn("mDNS: " + Quoted(instance.Name) + " not published: " +
             avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(entries))));
        Changed();
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

// Avahi counts the names up: "bench" becomes "bench #2", then "bench #3". The new name replaces
// the old one in fInstances, and since ClientState names only instances without a name, it
// outlasts a reconnect. The caller must empty the group before and register it after.
void TMdnsPublisher::Rename(std::size_t k) {
    TInstance& instance = fInstances[k];
    char* alternative = avahi_alternative_service_name(instance.Name.c_str());
    const std::string taken = instance.Name;
    instance.Name = alternative;
    // The string was allocated by Avahi, so Avahi's own free releases it, once it has been copied.
    avahi_free(alternative);
    instance.Established = false;
    Warn("mDNS: the name " + Quoted(taken) + " is taken on the network; " + Quoted(instance.Name) +
         " is published instead");
    Changed();
}

// The handler can run inside an Avahi callback and before the work is complete: Rename calls it
// before the services are added again, so it should only read the state.
void TMdnsPublisher::Changed() {
    if (OnChange) OnChange();
}
