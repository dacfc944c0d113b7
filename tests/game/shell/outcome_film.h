// The fixture film of the game scene tests: the presenter (set object 0, role 0) waits three
// ticks, then a choice on the channel "outcome" sends it to one place (0) or the other (1): its
// world position's coordinate `axis` (0 x, 1 y) at -side or +side. Elements: wait 5, choice 1,
// places 10 and 11.
#pragma once

#include <string>

#include "tests/fixtures/flm_writer.h"

namespace qimtest {

inline std::string OutcomeFilm(int axis, float side) {
  FlmScene scene;
  scene.names = {"outcome"};
  scene.channelKeys = {{0}};
  FlmElement wait;
  wait.id = 5;
  wait.links = {{1, 0, 0}};
  wait.endTick = 3;
  FlmElement choice;
  choice.kind = 3;
  choice.id = 1;
  choice.links = {{-1}};
  choice.kindPart = ChoicePart(0, 2);
  choice.tail = ChoiceTail({{{10, 0, 0}}, {{11, 0, 0}}}, {0.5f, 1.0f});
  scene.records = {EncodeElement(wait), EncodeElement(choice)};
  for (int i = 0; i < 2; ++i) {
    FlmElement place;
    place.id = 10 + i;
    place.links = {{-1}};
    place.targetMode = 1;
    place.target[axis] = i == 0 ? -side : side;
    scene.records.push_back(EncodeElement(place));
  }
  FlmSetObject presenter;
  presenter.kind = 6;
  presenter.id = 50;
  presenter.role = 0;
  presenter.firstElement = 5;
  scene.records.push_back(EncodeSetObject(presenter));
  return BuildFlm(scene).bytes;
}

}  // namespace qimtest
