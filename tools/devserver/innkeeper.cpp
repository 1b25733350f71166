/*
 * Replies as the innkeeper account on a background thread. onMessage queues a reply with a due
 * time, and run waits on cv_ until the front entry is due, then sends it through the store with
 * mutex_ released. stop sets the flag, wakes the thread and joins it; replies still queued are
 * dropped.
 */
#include "innkeeper.h"

namespace kestrale::devserver {

namespace {

// Cuts at a character boundary so a quoted message stays valid UTF-8.
std::string shortened(const std::string& text, size_t maxBytes) {
  // Short texts are returned whole; otherwise end backs off over continuation bytes so the cut
  // falls at the start of a character.
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

}  // namespace

// thread_ is declared last, so it starts only after the mutex, condition variable and queue that
// run uses exist.
Innkeeper::Innkeeper(Store& store, int64_t accountId, std::chrono::milliseconds delay)
    : store_(store), accountId_(accountId), delay_(delay), thread_([this] { run(); }) {}

Innkeeper::~Innkeeper() { stop(); }

void Innkeeper::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The joinable check lets the destructor's stop follow an explicit one.
  if (thread_.joinable()) thread_.join();
}

void Innkeeper::onMessage(int64_t from, int64_t to, const std::string& body) {
  // The innkeeper's own messages are ignored, so its replies are not answered in turn if they
  // reach this listener.
  if (to != accountId_ || from == accountId_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({std::chrono::steady_clock::now() + delay_, from, answerTo(body)});
  }
  cv_.notify_all();
}

// Called with mutex_ held.
std::string Innkeeper::answerTo(const std::string& body) {
  static const char* const kLines[] = {
      "Bienvenue à l'auberge du Sanglier Doré, voyageur ! Une chope de cidre pour te réchauffer ?",
      "Les chambres sont à cinq pièces d'argent la nuit, petit-déjeuner compris.",
      "On raconte que des goules rôdent au nord du village… Sois prudent sur la route.",
      "Le barde joue ce soir près de la cheminée. Garde-moi une place !",
  };
  unsigned turn = answered_++;
  // Turns alternate: 0 gives the first line, 1 a quote, 2 the second line, 3 a quote, cycling
  // through the four lines.
  if (turn % 2 == 1) return "« " + shortened(body, 80) + " »… Voilà qui mérite une tournée !";
  return kLines[(turn / 2) % (sizeof kLines / sizeof kLines[0])];
}

void Innkeeper::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      cv_.wait(lock);
      continue;
    }
    Pending next = pending_.front();
    // Only the front is checked; with one fixed delay, the queue stays in due order.
    if (std::chrono::steady_clock::now() < next.due) {
      cv_.wait_until(lock, next.due);
      continue;
    }
    pending_.pop_front();
    // The lock is released during send, so onMessage can take mutex_ if the store calls back into
    // it.
    lock.unlock();
    store_.send(accountId_, next.to, next.text);
    lock.lock();
  }
}

}  // namespace kestrale::devserver
