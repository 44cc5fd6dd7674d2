#include "stores/step_transaction.h"

#include <sqlite3.h>

#include "common/user_interface.h"

namespace vq {

EventPacer::EventPacer(UserInterface* ui) : ui_(ui), lastBreath_(std::chrono::steady_clock::now()) {}

bool EventPacer::Breathe() {
  const auto now = std::chrono::steady_clock::now();
  if (++rowsSinceBreath_ >= kRowsPerBreath || now - lastBreath_ >= kBreathInterval) {
    rowsSinceBreath_ = 0;
    if (ui_ != nullptr) ui_->ProcessPendingEvents();
    lastBreath_ = std::chrono::steady_clock::now();
  }
  return !ProgramClosing();
}

StepTransaction::StepTransaction(SqlConnection& store, UserInterface* ui) : store_(store), pacer_(ui) {
  try {
    store_.Execute("BEGIN");
    active_ = true;
  } catch (const SqlError&) {
    // Statements then fail or succeed one by one, each on its own.
  }
}

StepTransaction::~StepTransaction() {
  try {
    Commit();
  } catch (...) {
    // The rows written so far stay in the engine's hands; nothing to report here.
  }
}

void StepTransaction::Commit() {
  if (!active_) return;
  active_ = false;
  if (store_.Handle() == nullptr || sqlite3_get_autocommit(store_.Handle()) != 0) return;
  try {
    store_.Execute("COMMIT");
  } catch (const SqlError&) {
    // Never leave the connection inside a transaction that later steps would extend.
    if (sqlite3_get_autocommit(store_.Handle()) == 0)
      sqlite3_exec(store_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace vq
