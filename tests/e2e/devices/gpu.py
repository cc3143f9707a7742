"""GPU part of the device run: the scenario's Tesla T4 under "Processors", and the NVML stand-in's
call log (one nvmlInit while running, one nvmlShutdown once the daemon has ended)."""
import json
import os

from e2elib import SIM, check, read

CALL_LOG = os.path.join(SIM, "nvml.log")


def nvml_calls(name):
    return sum(1 for line in read(CALL_LOG).splitlines() if line.strip() and json.loads(line).get("call") == name)


def first_push(document):
    processors = document.get("HostDataCollection", {}).get("Processors", [])
    if not check(len(processors) == 1, "one GPU under Processors (got %d)" % len(processors)):
        return
    gpu = processors[0]
    with open(os.path.join(SIM, "nvml.json")) as f:
        serial = json.load(f)["gpus"][0]["serial"]
    expected = {"Name": "Graphics Processing Unit", "ProcessorType": "GPU", "InstructionSet": "OEM",
                "TotalCores": 0, "MaxSpeedMHZ": 1590, "Manufacturer": "NVIDIA Corporation",
                "Model": "NVIDIA Tesla T4 16GB PCIe", "Status": {"State": "Online", "Health": "OK"}}
    for key, value in expected.items():
        check(gpu.get(key) == value, "GPU %s is %r (got %r)" % (key, value, gpu.get(key)))
    oem = gpu.get("Oem", {})
    check(oem.get("Description") == "PCI 0000:af:00.0 r001u01p1i04", "GPU description (got %r)" % oem.get("Description"))
    location = oem.get("PhysicalLocation", "")
    check(len(location) == 16 and all(c in "0123456789ABCDEF" for c in location) and location != "F" * 16,
          "GPU physical location %r is 16 hex digits, not all F" % location)
    check(oem.get("SerialNumber") == serial, "GPU serial number (got %r)" % oem.get("SerialNumber"))
    check(oem.get("PartNumber") == "A3C40203-SP", "GPU part number (got %r)" % oem.get("PartNumber"))


def drive():
    check(nvml_calls("nvmlInit") == 1, "one nvmlInit while the daemon runs (got %d)" % nvml_calls("nvmlInit"))
    check(nvml_calls("nvmlShutdown") == 0, "no nvmlShutdown while the daemon runs")


def after(records):
    check(nvml_calls("nvmlInit") == 1, "one nvmlInit in the whole run (got %d)" % nvml_calls("nvmlInit"))
    check(nvml_calls("nvmlShutdown") == 1, "one nvmlShutdown after SIGTERM (got %d)" % nvml_calls("nvmlShutdown"))
