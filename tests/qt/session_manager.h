// A small X session manager (XSMP, through libSM) for the end-to-end tests:
// it takes the clients that connect, gives each its id, asks them to save and
// to die as a desktop's session manager does at logout, and keeps what they
// tell it (their restart command).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vizo::e2e {

class SessionManager {
 public:
  SessionManager();
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Empty when it listens; otherwise why not.
  const std::string& Problem() const { return problem_; }
  // The environment for its clients: SESSION_MANAGER (this machine's own
  // socket only) and an empty ICE authority.
  std::vector<std::string> Env() const;

  // Serves the clients until cond holds or timeout passes; cond's value.
  bool Until(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

  struct Client {
    std::string id;
    std::string previousId;  // what it asked to resume, or empty
    std::vector<std::string> restartCommand;
    int saves = 0;           // SaveYourselfDone received
    bool saveSucceeded = false;
    bool closed = false;     // it closed its connection
  };
  // The clients that registered, in order.
  const std::vector<Client>& Clients() const;

  // Asks client i to save its data and its state (a save of both kinds): as
  // a checkpoint (shutdown false), or as at logout.
  void SaveYourself(size_t i, bool shutdown);
  // Tells client i to end now (after a shutdown save).
  void Die(size_t i);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string problem_;
};

}  // namespace vizo::e2e
