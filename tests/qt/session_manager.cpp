/*
 * Plays the session manager's side of the X session protocol inside a test process, using libSM
 * and libICE, and records what each connected client did. The constructor opens the listening
 * sockets, and Env gives a client process the variables that lead it there. Incoming traffic is
 * handled in Until, which polls the sockets, accepts connections and lets libICE dispatch messages
 * to the callbacks, and these write into the shared Impl. SaveYourself and Die only send, so their
 * effects show up in Clients after a further Until. A failed setup is left in problem_, which also
 * makes Until give up.
 */
#include "qt/session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace vizo::e2e {

struct SessionManager::Impl {
  IceListenObj* listeners = nullptr;
  int listenerCount = 0;
  std::string localId;  // the network id of this machine's own socket
  struct Connection {
    IceConn ice = nullptr;
    SmsConn sms = nullptr;
    // Stays -1 until OnRegister runs. An index is kept because a pointer would dangle when clients
    // grows.
    int client = -1;  // index into clients once registered
  };
  std::vector<std::unique_ptr<Connection>> connections;
  // Entries are not erased when a connection goes, so indices stay valid and a test can still read
  // the record of a closed client.
  std::vector<Client> clients;
  int generated = 0;

  Connection* Of(SmsConn sms) {
    for (auto& c : connections) {
      if (c->sms == sms) return c.get();
    }
    return nullptr;
  }
  // The pointer holds only until the next registration, which may move the vector's storage.
  Client* ClientOf(SmsConn sms) {
    Connection* c = Of(sms);
    return c && c->client >= 0 ? &clients[static_cast<size_t>(c->client)] : nullptr;
  }
};

namespace {

using Impl = SessionManager::Impl;

Impl* From(SmPointer p) { return static_cast<Impl*>(p); }

// libSM hands over previousId, so it is freed here once copied. Returning 0 rejects the
// registration, which happens when no accepted connection carries this sms.
Status OnRegister(SmsConn sms, SmPointer data, char* previousId) {
  Impl* m = From(data);
  Impl::Connection* c = m->Of(sms);
  if (!c) return 0;
  SessionManager::Client client;
  client.previousId = previousId ? previousId : "";
  // The id it asks for is resumed; a client without one gets a new one.
  if (previousId) {
    client.id = client.previousId;
    free(previousId);
  } else if (char* id = SmsGenerateClientID(sms)) {
    client.id = id;
    free(id);
  } else {
    client.id = "1vizo-test-" + std::to_string(++m->generated);
  }
  // The reply call takes a writable, null-terminated char*, hence the copy.
  std::vector<char> id(client.id.begin(), client.id.end());
  id.push_back('\0');
  // Taken before the push, so the size is the new entry's index: 0 for the first client, 1 for the
  // second.
  c->client = static_cast<int>(m->clients.size());
  m->clients.push_back(client);
  SmsRegisterClientReply(sms, id.data());
  return 1;
}

void OnInteractRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
void OnInteractDone(SmsConn, SmPointer, Bool) {}
void OnSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

// saves counts failed saves too; saveSucceeded reflects only the latest one.
void OnSaveDone(SmsConn sms, SmPointer data, Bool success) {
  if (SessionManager::Client* c = From(data)->ClientOf(sms)) {
    ++c->saves;
    c->saveSucceeded = success != 0;
  }
}

// Only marks the record. The connection itself stays listed until Until meets the I/O error or the
// destructor runs.
void OnClose(SmsConn sms, SmPointer data, int count, char** reasons) {
  if (SessionManager::Client* c = From(data)->ClientOf(sms)) c->closed = true;
  SmFreeReasons(count, reasons);
}

// The callback owns the array and each property in it, so both are freed even when no client
// matches.
void OnSetProperties(SmsConn sms, SmPointer data, int count, SmProp** props) {
  SessionManager::Client* c = From(data)->ClientOf(sms);
  for (int i = 0; i < count; ++i) {
    if (c && std::strcmp(props[i]->name, SmRestartCommand) == 0) {
      c->restartCommand.clear();
      for (int v = 0; v < props[i]->num_vals; ++v) {
        const SmPropValue& value = props[i]->vals[v];
        // Values are counted bytes, so the length decides where an argument ends, not a
        // terminator.
        c->restartCommand.emplace_back(static_cast<const char*>(value.value), static_cast<size_t>(value.length));
      }
    }
    SmFreeProperty(props[i]);
  }
  free(props);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) free(names[i]);
  free(names);
}

void OnGetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Ties the new sms to the Connection Until stored for the same IceConn; without that link
// OnRegister would refuse the client.
Status OnNewClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char**) {
  Impl* m = From(data);
  for (auto& c : m->connections) {
    if (!c->sms && c->ice == SmsGetIceConnection(sms)) c->sms = sms;
  }
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  // libSM uses just the callbacks whose bits are in the mask, so the two lists must change
  // together.
  cb->register_client = {OnRegister, data};
  cb->interact_request = {OnInteractRequest, data};
  cb->interact_done = {OnInteractDone, data};
  cb->save_yourself_request = {OnSaveRequest, data};
  cb->save_yourself_phase2_request = {OnPhase2Request, data};
  cb->save_yourself_done = {OnSaveDone, data};
  cb->close_connection = {OnClose, data};
  cb->set_properties = {OnSetProperties, data};
  cb->delete_properties = {OnDeleteProperties, data};
  cb->get_properties = {OnGetProperties, data};
  return 1;
}

// Only this machine's own socket: the test's manager takes no one else.
Bool OnlyLocal(char* host) { return host && std::strncmp(host, "local/", 6) == 0 ? True : False; }

// libSM keeps one manager per process; each test makes its own listeners.
Impl* g_manager = nullptr;

// SmsInitialize runs once per process and cannot be given a later manager's Impl, so the current
// one is looked up at call time.
Status NewClientOfTheCurrent(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* cb, char** reason) {
  if (!g_manager) return 0;
  return OnNewClient(sms, g_manager, mask, cb, reason);
}

}  // namespace

SessionManager::SessionManager() : impl_(std::make_unique<Impl>()) {
  static const bool initialized = [] {
    // A client that goes away is a closed connection here, not the end of the test.
    IceSetIOErrorHandler([](IceConn) {});
    char error[256] = {};
    return SmsInitialize("vizo-test", "1", NewClientOfTheCurrent, nullptr, OnlyLocal, sizeof error, error) != 0;
  }();
  if (!initialized) {
    problem_ = "libSM could not start a session manager";
    return;
  }
  g_manager = impl_.get();
  char error[256] = {};
  if (!IceListenForConnections(&impl_->listenerCount, &impl_->listeners, sizeof error, error)) {
    problem_ = std::string("cannot listen for session clients: ") + error;
    return;
  }
  for (int i = 0; i < impl_->listenerCount; ++i) {
    // Host-based acceptance lets a local client in without an authority entry, which Env relies on
    // by naming an authority file that does not exist.
    IceSetHostBasedAuthProc(impl_->listeners[i], OnlyLocal);
    char* id = IceGetListenConnectionString(impl_->listeners[i]);
    if (id && std::strncmp(id, "local/", 6) == 0 && impl_->localId.empty()) impl_->localId = id;
    free(id);
  }
  if (impl_->localId.empty()) problem_ = "no local socket for session clients";
}

SessionManager::~SessionManager() {
  for (auto& c : impl_->connections) {
    if (c->sms) SmsCleanUp(c->sms);
    // Without negotiation the close happens at once instead of waiting for the peer to agree.
    IceSetShutdownNegotiation(c->ice, False);
    IceCloseConnection(c->ice);
  }
  if (impl_->listeners) IceFreeListenObjs(impl_->listenerCount, impl_->listeners);
  // A newer manager may have taken the pointer over, so it is cleared only if it is still this
  // one's.
  if (g_manager == impl_.get()) g_manager = nullptr;
}

std::vector<std::string> SessionManager::Env() const {
  return {"SESSION_MANAGER=" + impl_->localId, "ICEAUTHORITY=/nonexistent/vizo-test-iceauthority"};
}

const std::vector<SessionManager::Client>& SessionManager::Clients() const { return impl_->clients; }

// The condition is tested before the deadline, so one that already holds succeeds even with a zero
// timeout.
bool SessionManager::Until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Each poll waits 50 ms at most, so a condition that changes without socket traffic is still
  // noticed. With 20 ms left it waits 20.
  while (!cond()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !problem_.empty()) return false;
    // Listeners come first, then connections in order; the loops below depend on this layout. With
    // 2 listeners, connection 1 is at fds[3].
    std::vector<pollfd> fds;
    for (int i = 0; i < impl_->listenerCount; ++i) {
      fds.push_back({IceGetListenConnectionNumber(impl_->listeners[i]), POLLIN, 0});
    }
    for (auto& c : impl_->connections) fds.push_back({IceConnectionNumber(c->ice), POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 50)));
    for (int i = 0; i < impl_->listenerCount; ++i) {
      if (!(fds[static_cast<size_t>(i)].revents & POLLIN)) continue;
      IceAcceptStatus status;
      if (IceConn ice = IceAcceptConnection(impl_->listeners[i], &status)) {
        // Read only when poll says so, but each message whole: libICE takes
        // a read that would wait for the message's rest as the end.
        const int fd = IceConnectionNumber(ice);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto c = std::make_unique<Impl::Connection>();
        c->ice = ice;
        impl_->connections.push_back(std::move(c));
      }
    }
    // Connections that went away are dropped after their last messages.
    const size_t listened = static_cast<size_t>(impl_->listenerCount);
    for (size_t i = 0; i < impl_->connections.size(); ++i) {
      // A connection accepted just now is read once it has something to say.
      const size_t f = listened + i;
      // Any event counts, not just POLLIN, so a hangup also leads to a read and is found out.
      if (f >= fds.size() || !fds[f].revents) continue;
      Impl::Connection& c = *impl_->connections[i];
      if (IceProcessMessages(c.ice, nullptr, nullptr) == IceProcessMessagesIOError) {
        // Covers clients that vanish without a close message. The lookup needs the sms, so it
        // comes before the cleanup.
        if (Client* client = c.sms ? impl_->ClientOf(c.sms) : nullptr) client->closed = true;
        if (c.sms) SmsCleanUp(c.sms);
        IceSetShutdownNegotiation(c.ice, False);
        IceCloseConnection(c.ice);
        impl_->connections.erase(impl_->connections.begin() + static_cast<long>(i));
        break;  // the indices moved; the next round sees the rest
      }
    }
  }
  return true;
}

// An index with no live connection sends nothing. The flush matters because libICE buffers output;
// the answer reaches OnSaveDone during a later Until.
void SessionManager::SaveYourself(size_t i, bool shutdown) {
  for (auto& c : impl_->connections) {
    if (c->client == static_cast<int>(i) && c->sms) {
      SmsSaveYourself(c->sms, SmSaveBoth, shutdown ? True : False, SmInteractStyleNone, False);
      IceFlush(c->ice);
    }
  }
}

void SessionManager::Die(size_t i) {
  for (auto& c : impl_->connections) {
    if (c->client == static_cast<int>(i) && c->sms) {
      SmsDie(c->sms);
      IceFlush(c->ice);
    }
  }
}

}  // namespace vizo::e2e
