// The demo's accounts, friends and first conversation.
#include <chrono>

#include "service.h"

namespace kestrale::devserver {

int64_t seedDemo(Store& store) {
  // Every seeded account shares the demo password, so tests can sign in as a friend too.
  // One hash serves them all: hashing is deliberately slow and the server must start fast.
  const std::string hash = hashPassword(kDemoPassword);
  int64_t demo = store.createAccount(kDemoUsername, "demo@kestrale.test", hash,
                                     {{"Lysandre", false}, {"Borgrim", false}});
  int64_t innkeeper = store.createAccount("Aubergiste", "aubergiste@kestrale.test", hash, {{"Gérard", true}});
  int64_t elwyna = store.createAccount("Elwyna", "elwyna@kestrale.test", hash,
                                       {{"Elwyna", true}, {"Sylvanor", false}});
  int64_t korgath = store.createAccount("Korgath", "korgath@kestrale.test", hash,
                                        {{"Korgath", true}, {"Zul'dar", true}});
  int64_t brume = store.createAccount("Brumenoire", "brumenoire@kestrale.test", hash,
                                      {{"Brumenoire", false}, {"Velanis", false}});
  // Not a friend yet: someone to add by name.
  store.createAccount("Thalia", "thalia@kestrale.test", hash, {{"Thalia", true}});

  for (int64_t f : {innkeeper, elwyna, korgath, brume}) store.befriend(demo, f);

  using namespace std::chrono;
  int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  store.seedMessage(elwyna, demo, "Salut ! Tu as vu les notes de mise à jour ?", now - 3600, true);
  store.seedMessage(demo, elwyna, "Oui, les chevaliers de la mort ont pris cher :)", now - 3500, true);
  store.seedMessage(elwyna, demo, "Tu viens au raid ce soir ? On part à 21 h.", now - 600, false);
  return innkeeper;
}

}  // namespace kestrale::devserver
