/*
 * Holds the one pointer through which the renderer finds its object services, falling back to a
 * function-local null object so that ObjectServices() always has something to return.
 */
#include "engine/render/object_services.h"

namespace RZ {
namespace {
IObjectServices* g_ObjectServices = nullptr;
}  // namespace

IObjectServices& NullObjectServices() {
  static CNullObjectServices services;
  return services;
}

void SetObjectServices(IObjectServices* services) { g_ObjectServices = services; }
bool HasObjectServices() { return g_ObjectServices != nullptr; }
IObjectServices& ObjectServices() { return g_ObjectServices != nullptr ? *g_ObjectServices : NullObjectServices(); }

}  // namespace RZ
