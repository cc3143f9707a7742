#include "qexCliOptions.h"

#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qexCliExchange.h"
#include "qexCliJson.h"
#include "qexEventType.h"
#include "qexHostRoot.h"
#include "qexMessageInfra.h"

#include "nicmgmtStr.h"

namespace {

constexpr size_t kTestEventTextSize = 50;
constexpr size_t kLocationLength = 16;

const char kShortUsage[] = " [-t|--test-event eventid] [-h]";
const char kLongUsage[] =
    " [-t|--test-event eventid] [-l|--physical-location physicallocation] [-p|--json-packet jsonpacket] [-f|--json-file "
    "jsoninputfile] [-j|--json-inventory outputfilename] [-h]";
const char kHelpUsage[] =
    " [-t|--test-event eventid] [-l|--physical-location  physicallocation] [-p|--json-packet jsonpacket] [-f|--json-file "
    "jsoninputfile] [-j|--json-inventory outputfilename] [-h]";

const char kNoSuchEvent[] = "qexCli: Please enter valid eventID. The test event was not sent.\n";

const struct option kLongOptions[] = {
    {"json-file", required_argument, nullptr, 'f'},
    {"json-packet", required_argument, nullptr, 'p'},
    {"test-event", required_argument, nullptr, 't'},
    {"physical-location", required_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"json-inventory", required_argument, nullptr, 'j'},
    {nullptr, 0, nullptr, 0},
};

// An optional sign and at least one decimal digit, nothing else.
bool isWholeDecimal(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// How the option loop goes on after one option.
enum class Step { Next, Refused, Failed };

class CliRun {
 public:
  CliRun(int argc, char** argv, const std::string& mode)
      : argc_(argc), argv_(argv),
        testMode_(strcasecmp(mode.c_str(), "test") == 0),
        injectMode_(strcasecmp(mode.c_str(), "inject") == 0) {}

  int run();

 private:
  Step onOption(int option);
  Step onTestEvent(const char* argument);
  Step onLocation(const char* argument);
  Step onInventory(const char* argument);
  Step onInvalid(int option);
  Step afterRequest(int result);
  bool refusedBeforeSending(const char* optionString);
  bool refusedInMode(int option) const;
  void printUsage(const char* text) const { std::printf("%s%s\n", argv_[0], text); }
  int finish(int status) const;

  int argc_;
  char** argv_;
  bool testMode_;
  bool injectMode_;
  bool haveTestEvent_ = false;
  int eventNumber_ = 0;
  char testEventText_[kTestEventTextSize] = {};
  int runResult_ = 0;
};

int CliRun::finish(int status) const {
  std::fflush(stdout);
  removeClientPipe();
  return status;
}

int CliRun::run() {
  if (argc_ == 1) {
    printUsage(testMode_ ? kShortUsage : kLongUsage);
    return finish(0);
  }
  const char* optionString = testMode_ ? ":ht:j:" : ":ht:p:f:l:j:";
  opterr = 0;
  if (refusedBeforeSending(optionString)) return finish(1);
  int option;
  while ((option = getopt_long(argc_, argv_, optionString, kLongOptions, nullptr)) != -1) {
    Step step = onOption(option);
    if (step == Step::Refused) return finish(1);
    if (step == Step::Failed) {
      std::fputs("QEX CLI failed. Please check log for details.\n", stdout);
      return finish(1);
    }
  }
  if (haveTestEvent_) {
    int eventClass = getEventType(eventNumber_);
    if (eventClass < 1 || eventClass > 6) {
      std::fputs(kNoSuchEvent, stdout);
      return finish(1);
    }
    if (afterRequest(executeQexcliCommand(QEX_REQUEST_TEST_EVENT, testEventText_)) == Step::Failed) {
      std::fputs("QEX CLI failed. Please check log for details.\n", stdout);
      return finish(1);
    }
  }
  return finish(runResult_);
}

// A refused option, a missing argument, or a word that is no option and no
// option's argument (such as the "abc" of "-t 708 abc", which would
// otherwise be dropped without a word) refuses the whole run before
// anything is sent.
bool CliRun::refusedBeforeSending(const char* optionString) {
  int option;
  while ((option = getopt_long(argc_, argv_, optionString, kLongOptions, nullptr)) != -1) {
    if (option == ':' || option == '?' || refusedInMode(option)) break;
  }
  bool refused = true;
  if (option != -1) {
    onOption(option);  // names the option; nothing is sent for these
  } else if (optind < argc_) {
    std::printf("qexCli: unexpected argument \"%s\". Nothing was sent.\n", argv_[optind]);
    printUsage(testMode_ ? kShortUsage : kLongUsage);
  } else {
    refused = false;
  }
  optind = 0;  // the option loop scans afresh
  return refused;
}

// The restricted mode refuses the long forms of its missing options too.
bool CliRun::refusedInMode(int option) const { return testMode_ && (option == 'p' || option == 'f' || option == 'l'); }

Step CliRun::onOption(int option) {
  if (refusedInMode(option)) return onInvalid(option);
  switch (option) {
    case 't':
      return onTestEvent(optarg);
    case 'l':
      return onLocation(optarg);
    case 'p':
      return afterRequest(sendJsonTestEvent(QEX_CLI_JSON_FROM_TEXT, optarg));
    case 'f':
      return afterRequest(sendJsonTestEvent(QEX_CLI_JSON_FROM_FILE, optarg));
    case 'j':
      return onInventory(optarg);
    case 'h':
      printUsage(testMode_ ? kShortUsage : kHelpUsage);
      return Step::Next;
    case ':':
      std::printf(" option %c requires an argument\n", optopt);
      return Step::Refused;
    default:
      return onInvalid(option == '?' ? optopt : option);
  }
}

Step CliRun::onInvalid(int option) {
  // An unknown long option has no letter: name it as it was typed.
  if (option == 0 && optind > 0 && optind <= argc_) {
    std::printf(" option %s is invalid. Nothing was sent.\n", argv_[optind - 1]);
  } else {
    std::printf(" option %c is invalid. Nothing was sent.\n", option);
  }
  return Step::Refused;
}

Step CliRun::onTestEvent(const char* argument) {
  haveTestEvent_ = true;
  std::memset(testEventText_, 0, sizeof testEventText_);
  if (std::strlen(argument) >= sizeof testEventText_) {
    std::printf("qexCli: Test event text is too long (at most %zu characters).\n", sizeof testEventText_ - 1);
    return Step::Refused;
  }
  // The daemon reads the text up to its first blank as the number: anything
  // but a whole decimal number would be read differently there.
  if (!isWholeDecimal(argument)) {
    std::printf("qexCli: invalid eventID \"%s\": not a decimal number. The test event was not sent.\n", argument);
    printUsage(testMode_ ? kShortUsage : kLongUsage);
    return Step::Refused;
  }
  // The daemon reads the number as an int: one that does not fit would be
  // narrowed here to another event and read as none there.
  errno = 0;
  long number = std::strtol(argument, nullptr, 10);
  if (errno == ERANGE || number < INT_MIN || number > INT_MAX) {
    std::fputs(kNoSuchEvent, stdout);
    printUsage(testMode_ ? kShortUsage : kLongUsage);
    return Step::Refused;
  }
  eventNumber_ = static_cast<int>(number);
  std::memcpy(testEventText_, argument, std::strlen(argument));
  if ((testMode_ && eventNumber_ == 708) || injectMode_) return Step::Next;
  std::fputs("Please provide valid EVENTID to qexCli.\n", stdout);
  return Step::Refused;
}

Step CliRun::onLocation(const char* argument) {
  if (!haveTestEvent_) {
    std::fputs("qexCli: option '-l' should follow option '-t'.\n", stdout);
    return Step::Refused;
  }
  if (std::strlen(argument) != kLocationLength) {
    std::fputs("qexCli: invalid Physical Location. \n", stdout);
    std::fputs("qexCli: Physical Location should be 16 chars. \n", stdout);
    return Step::Refused;
  }
  if (std::strlen(testEventText_) + 1 + kLocationLength >= sizeof testEventText_) {
    std::fputs("qexCli: Too many physical locations for one test event.\n", stdout);
    return Step::Refused;
  }
  Str_Strcat(testEventText_, " ", sizeof testEventText_);
  Str_Strcat(testEventText_, argument, sizeof testEventText_);
  return Step::Next;
}

Step CliRun::onInventory(const char* argument) {
  // The daemon has another working directory: a relative name is made
  // absolute here, and named as the product sees it.
  std::string target = argument;
  if (!target.empty() && target[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      std::printf("qexCli: Unable to resolve the output file name %s.\n", argument);
      return Step::Refused;
    }
    target = qexHostRoot::unroot(std::string(cwd) + "/" + target);
  }
  if (target.empty() || target.size() > QEX_MESSAGE_PAYLOAD_SIZE - 1) {
    std::fputs("qexCli: Output file name is too long or empty.\n", stdout);
    return Step::Refused;
  }
  return afterRequest(executeQexcliCommand(QEX_REQUEST_SAVE_INVENTORY, target.c_str(), argument));
}

Step CliRun::afterRequest(int result) {
  if (result == QEX_CLI_FAILED) {
    runResult_ = 1;
    return Step::Failed;
  }
  if (result != QEX_CLI_DONE) runResult_ = 1;
  return Step::Next;
}

}  // namespace

int runQexCli(int argc, char** argv, const std::string& mode) {
  optind = 0;  // a fresh option scan for every run
  CliRun run(argc, argv, mode);
  return run.run();
}
