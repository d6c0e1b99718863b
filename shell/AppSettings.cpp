/*
 * One AppSettings for the whole program, created on first use.
 */
#include "shell/AppSettings.h"

AppSettings& AppFlags() {
  static AppSettings flags;
  return flags;
}
