#pragma once
// One transaction over a step that writes many rows on the UI thread: the
// rows cost one sync instead of one each, and the window keeps answering
// between them.
#include <chrono>

#include "stores/sql_connection.h"

namespace vq {

class UserInterface;

// Runs the pending events between the rows of a long step on the UI thread.
class EventPacer {
 public:
  explicit EventPacer(UserInterface* ui);  // null: nothing to run
  // Called before each row: runs the pending events every kRowsPerBreath rows
  // or kBreathInterval, whichever comes first. False once the program is
  // closing: the step stops there.
  bool Breathe();

  static constexpr int kRowsPerBreath = 64;
  static constexpr std::chrono::milliseconds kBreathInterval{5};

 private:
  UserInterface* ui_;
  int rowsSinceBreath_ = 0;
  std::chrono::steady_clock::time_point lastBreath_;
};

class StepTransaction {
 public:
  // `ui` may be null: nothing to keep answering. A store that cannot begin a
  // transaction is written statement by statement, as without one.
  StepTransaction(SqlConnection& store, UserInterface* ui);
  // Commits what the step wrote, so a step that fails half-way keeps the rows
  // before the failure, as single statements would; never throws.
  ~StepTransaction();
  StepTransaction(const StepTransaction&) = delete;
  StepTransaction& operator=(const StepTransaction&) = delete;

  // EventPacer::Breathe; a step stopped by a closing program keeps what it wrote.
  bool Breathe() { return pacer_.Breathe(); }
  // Commits now; throws SqlError (and rolls back what it could not commit).
  // Nothing to do when the engine has already ended the transaction (it
  // rolls back by itself on some I/O errors).
  void Commit();

 private:
  SqlConnection& store_;
  EventPacer pacer_;
  bool active_ = false;
};

}  // namespace vq
