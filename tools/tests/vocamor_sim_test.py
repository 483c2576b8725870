#!/usr/bin/env python3
"""Runs tools/vocamor-sim as a user would: a device root, keys on standard input, the printed
transcript, q, Ctrl-C and the refusals that must stay one line. The build passes the vocamor
program and its device image in VOCAMOR_SIM_TEST_PROGRAM and VOCAMOR_SIM_TEST_IMAGE."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIM = os.path.join(TOOLS, "vocamor-sim")
LAY = os.path.join(TOOLS, "lay-device-root.sh")
PROGRAM = os.environ.get("VOCAMOR_SIM_TEST_PROGRAM", "")
IMAGE = os.environ.get("VOCAMOR_SIM_TEST_IMAGE", "")

UP = "\x1b[A"
BOUND_S = 30.0
# The program's clock runs this much faster, so that held keys (Stop 4 s) take less time.
TIME_SCALE = "4"


class SimRun:
    """One run of vocamor-sim with its output collected as it comes."""

    def __init__(self, root, program=PROGRAM, user=(), options=(), sim=SIM):
        self.folder = tempfile.mkdtemp(prefix="vocamor-sim-test-")
        env = dict(os.environ, VOCAMOR_SIM_DIR=self.folder, VOCAMOR_TIME_SCALE=TIME_SCALE,
                   VOCAMOR_REMOTE_KBD_PORT="0")
        env.pop("VOCAMOR_AUDIO", None)
        self.process = subprocess.Popen(list(user) + [sim] + list(options) + [root, program],
                                        stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.output = ""
        self.seen = 0

    def _read(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return False
        data = os.read(self.process.stdout.fileno(), 65536)
        self.output += data.decode(errors="replace")
        return bool(data)

    def wait_for(self, text, bound=BOUND_S):
        """Whether `text` is printed after what earlier waits consumed; consumes up to it."""
        deadline = time.monotonic() + bound
        while True:
            found = self.output.find(text, self.seen)
            if found >= 0:
                self.seen = found + len(text)
                return True
            left = deadline - time.monotonic()
            if left <= 0 or (not self._read(left) and self.process.poll() is not None):
                return False

    def type(self, keys):
        self.process.stdin.write(keys.encode())
        self.process.stdin.flush()

    def wait_exit(self, bound=BOUND_S):
        """The exit code once the script ended within the bound, else None; all output read."""
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            if not self._read(max(0.0, deadline - time.monotonic())) and self.process.poll() is not None:
                return self.process.returncode
        return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class VocamorSim(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vocamor-sim-root-")
        self.runs = []

    def tearDown(self):
        # What the script printed explains a failure; ctest shows it only then.
        for run in self.runs:
            sys.stderr.write("vocamor-sim printed:\n%s\n" % run.output)
            run.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def laid_root(self):
        root = os.path.join(self.tmp, "root")
        subprocess.run([LAY, root, IMAGE], check=True, stdout=subprocess.DEVNULL)
        return root

    def start(self, root, program=PROGRAM, user=(), options=(), sim=SIM):
        run = SimRun(root, program, user, options, sim)
        self.runs.append(run)
        return run

    def assert_ended_cleanly(self, run, code):
        self.assertEqual(run.wait_exit(), code)
        self.assertIn("vocamor ended with %d" % code, run.output)
        self.assertNotIn("Traceback", run.output)
        self.assertTrue(os.path.getsize(os.path.join(run.folder, "vocamor.log")) > 0,
                        "vocamor's own output goes to its log")
        self.assertFalse(os.path.exists(os.path.join(run.folder, "control.sock")))

    def test_refuses_to_start_in_one_line(self):
        bare = os.path.join(self.tmp, "bare")
        os.makedirs(bare)
        almost = os.path.join(self.tmp, "almost")
        os.makedirs(os.path.join(almost, "Internal Card", "bin"))
        cases = [
            ("missing root", os.path.join(self.tmp, "nowhere"), PROGRAM, "no device root at"),
            ("folder that is no device root", bare, PROGRAM, "is no device root"),
            ("missing program", almost, os.path.join(self.tmp, "build", "vocamor"), "no vocamor program at"),
        ]
        for name, root, program, says in cases:
            with self.subTest(name):
                run = self.start(root, program)
                code = run.wait_exit()
                lines = run.output.splitlines()
                self.assertNotIn(code, (None, 0))
                self.assertEqual(len(lines), 1, run.output)
                self.assertIn(says, lines[0])

    def test_read_only_root_is_refused_in_one_line(self):
        root = self.laid_root()
        runtime = os.path.join(root, "Internal Card", "RUNTIME")
        # The super-user writes into read-only folders; the script then runs as nobody, from a
        # copy beside the root, since the checkout may be closed to other users.
        user = ()
        sim = SIM
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("no setpriv to run the script as an ordinary user")
            user = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
            os.chmod(self.tmp, 0o755)
            sim = shutil.copy(SIM, os.path.join(self.tmp, "vocamor-sim"))
            os.chmod(sim, 0o755)
        os.chmod(runtime, 0o555)
        try:
            run = self.start(root, user=user, sim=sim)
            code = run.wait_exit()
        finally:
            os.chmod(runtime, 0o755)
        self.assertNotIn(code, (None, 0))
        lines = run.output.splitlines()
        self.assertEqual(len(lines), 1, run.output)
        self.assertIn("is read-only", lines[0])

    def test_a_key_is_answered_and_q_ends_with_vocamors_code(self):
        run = self.start(self.laid_root())
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        # A new device starts in simplified control, where the joystick only says so.
        run.type(UP)
        self.assertTrue(run.wait_for("says: MSGID_SIMPLIFIED_MODE"))
        # The manual's recorded sentences are shown by their words.
        run.type("fc")
        self.assertTrue(run.wait_for("says: Джойстик вправо и влево"))
        run.type("q")
        # Quitting cuts the simulated board's power: vocamor ends as switched off.
        self.assert_ended_cleanly(run, 3)

    def test_ctrl_c_ends_like_q(self):
        run = self.start(self.laid_root())
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        run.process.send_signal(signal.SIGINT)
        self.assert_ended_cleanly(run, 3)

    def test_function_combinations_and_held_keys_reach_the_device(self):
        run = self.start(self.laid_root())
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        # f r is Function+JumpRepeat: the settings menu. The s right after it is Stop alone,
        # though Function still lingers, and leaves the menu.
        run.type("fr")
        self.assertTrue(run.wait_for("says: MSGID_MAIN_MENU"))
        run.type("s")
        self.assertTrue(run.wait_for("says: MSGID_EXIT_MENU"))
        # S holds Stop past 4 s: the switch-off question; f space confirms with Function held,
        # which restarts instead of switching off.
        run.type("S")
        self.assertTrue(run.wait_for("says: MSGID_SYSTEM_SHTDN"))
        self.assertTrue(run.wait_for("says: MSGID_CONFIRM_PLEASE"))
        run.type("f ")
        self.assert_ended_cleanly(run, 2)

    def test_radio_keys_script_networks_and_tags(self):
        run = self.start(self.laid_root())
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        for key, note in (("w", "Wi-Fi networks in range"), ("n", "a text tag"), ("x", "taken away"),
                          ("k", "a Wi-Fi tag"), ("2", "two tags"), ("b", "Bluetooth"), ("u", "headset is switched on"),
                          ("U", "headset is switched off"), ("N", "read aloud"),
                          ("x", "taken away"), ("W", "no Wi-Fi network"), ("t", "FM tuner hears other"),
                          ("T", "no FM station")):
            run.type(key)
            self.assertTrue(run.wait_for(note), key)
        # The board answers each command at once; a refusal is printed long before the program ends.
        run.type("q")
        self.assert_ended_cleanly(run, 3)
        self.assertNotIn("board refused", run.output)

    def test_media_keys_put_the_card_a_usb_disk_and_a_cd_in_and_take_them_out(self):
        run = self.start(self.laid_root())
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        for key, said in (("e", "MSGID_SD_INSERTED"), ("E", "MSGID_SD_REMOVED"),
                          ("d", "MSGID_USB_MEDIA_ON"), ("D", "MSGID_USB_MEDIA_OFF"),
                          ("i", "MSGID_CD_INSERTED"), ("I", "MSGID_CD_REMOVED")):
            run.type(key)
            self.assertTrue(run.wait_for("says: " + said), key)
        # Taken out once, a disk cannot be taken out again.
        run.type("D")
        self.assertTrue(run.wait_for("it is not in"))
        run.type("q")
        self.assert_ended_cleanly(run, 3)
        self.assertNotIn("board refused", run.output)

    def test_card_option_inserts_the_card_at_start(self):
        root = self.laid_root()
        card = os.path.join(root, "External Card")
        with open(os.path.join(card, "mine.txt"), "w") as mine:
            mine.write("mine")
        # Without the option the slot stays empty: nothing is said of a card.
        run = self.start(root)
        self.assertTrue(run.wait_for("says: MSGID_SIVRA_READY"))
        run.type("q")
        self.assert_ended_cleanly(run, 3)
        self.assertNotIn("MSGID_SD_INSERTED", run.output)

        run = self.start(root, options=("--card",))
        self.assertTrue(run.wait_for("says: MSGID_SD_INSERTED"))
        self.assertNotIn("board refused", run.output)
        run.type("q")
        self.assert_ended_cleanly(run, 3)
        # The card's files are the same folder the next time.
        with open(os.path.join(card, "mine.txt")) as mine:
            self.assertEqual(mine.read(), "mine")


if __name__ == "__main__":
    unittest.main()
