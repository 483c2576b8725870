#!/usr/bin/env python3
"""tools/vocamor-launch over small stand-in programs that end as vocamor ends: restarts on 1
and 2 and after a fault, the end on anything else, giving up on a program that faults again
and again at once, and SIGTERM passed on."""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAUNCH = os.path.join(TOOLS, "vocamor-launch")
BOUND_S = 30.0


class VocamorLaunch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vocamor-launch-test-")
        self.runs = os.path.join(self.folder, "runs")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def program(self, *endings):
        """A program whose n-th run ends as the n-th of `endings` says (the last one for every
        later run): "exit N", "signal NAME" to die by that signal, or "wait" to run until it is
        ended. Each run adds a line to the runs file."""
        lines = ["#!/bin/sh", "ulimit -c 0", 'echo run >> "%s"' % self.runs,
                 'n=$(wc -l < "%s")' % self.runs]
        for index, ending in enumerate(endings, start=1):
            if ending == "wait":
                continue
            kind, value = ending.split()
            action = "exit %s" % value if kind == "exit" else "kill -s %s $$" % value
            test = "true" if index == len(endings) else '[ "$n" -eq %d ]' % index
            lines.append("if %s; then %s; fi" % (test, action))
        lines.append("exec sleep 1000")
        path = os.path.join(self.folder, "program")
        with open(path, "w") as script:
            script.write("\n".join(lines) + "\n")
        os.chmod(path, stat.S_IRWXU)
        return path

    def run_count(self):
        try:
            with open(self.runs) as runs:
                return len(runs.read().splitlines())
        except FileNotFoundError:
            return 0

    def launch(self, program, *options):
        done = subprocess.run([sys.executable, LAUNCH] + list(options) + [program], capture_output=True,
                              text=True, timeout=BOUND_S)
        return done.returncode, done.stderr

    def test_a_fault_or_a_restart_request_starts_the_program_again(self):
        code, said = self.launch(self.program("signal SEGV", "exit 2", "signal ABRT", "exit 1", "exit 3"))
        self.assertEqual(code, 3)
        self.assertEqual(self.run_count(), 5)
        self.assertIn("died by SIGSEGV", said)
        self.assertIn("died by SIGABRT", said)
        self.assertIn("asked for a restart (exit code 2)", said)
        self.assertIn("asked for a restart (exit code 1)", said)

    def test_a_wrapper_that_reports_a_fault_as_128_and_the_signal_is_started_again(self):
        # vocamor-sim ends so when the vocamor it runs died by SIGSEGV.
        code, said = self.launch(self.program("exit 139", "exit 135", "exit 0"))
        self.assertEqual(code, 0)
        self.assertEqual(self.run_count(), 3)
        self.assertIn("died by SIGSEGV", said)
        self.assertIn("died by SIGBUS", said)

    def test_other_ends_end_the_launcher_with_the_programs_code(self):
        cases = [("exit 0", 0), ("exit 3", 3), ("exit 5", 5), ("exit 137", 137), ("signal KILL", 128 + 9),
                 ("signal TERM", 128 + 15)]
        for ending, expected in cases:
            with self.subTest(ending=ending):
                if os.path.exists(self.runs):
                    os.unlink(self.runs)
                code, _ = self.launch(self.program(ending))
                self.assertEqual(code, expected)
                self.assertEqual(self.run_count(), 1)

    def test_quick_faults_in_a_row_are_given_up_on(self):
        code, said = self.launch(self.program("signal SEGV"), "--give-up-after", "3", "--quick", "3600")
        self.assertEqual(code, 128 + 11)
        self.assertEqual(self.run_count(), 3)
        self.assertIn("died by SIGSEGV 3 times in a row", said)
        self.assertIn("not started again", said)

    def test_faults_after_a_long_run_are_not_counted(self):
        # With no run counting as quick, faults never add up to giving up.
        code, said = self.launch(self.program("signal FPE", "signal FPE", "signal ILL", "exit 0"),
                                 "--give-up-after", "1", "--quick", "0")
        self.assertEqual(code, 0)
        self.assertEqual(self.run_count(), 4)
        self.assertNotIn("not started again", said)

    def test_sigterm_is_passed_on_and_the_program_is_not_started_again(self):
        launcher = subprocess.Popen([sys.executable, LAUNCH, self.program("exit 1", "wait")],
                                    stderr=subprocess.PIPE, text=True)
        try:
            # The first run asks for a restart; the second runs until it is ended.
            deadline = time.monotonic() + BOUND_S
            while self.run_count() < 2 and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertEqual(self.run_count(), 2)
        finally:
            launcher.send_signal(signal.SIGTERM)
            code = launcher.wait(BOUND_S)
            launcher.stderr.close()
        self.assertEqual(code, 128 + 15)
        self.assertEqual(self.run_count(), 2)

    def test_bad_use_and_a_missing_program(self):
        self.assertEqual(self.launch("--give-up-after")[0], 64)
        self.assertEqual(self.launch(self.program("exit 0"), "--quick", "soon")[0], 64)
        code, said = self.launch(os.path.join(self.folder, "missing"))
        self.assertEqual(code, 66)
        self.assertIn("cannot be started", said)


if __name__ == "__main__":
    unittest.main()
