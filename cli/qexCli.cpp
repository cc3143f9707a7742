// qexCli: the operator's client of the running daemon.
#include "qexCliOptions.h"
#include "qexCliSignals.h"
#include "qexConfig.h"

int main(int argc, char** argv) {
  qexCliSignals::install();
  const std::string mode = qexConfig::getInstance()->getTestEventSettings();
  return runQexCli(argc, argv, mode);
}
