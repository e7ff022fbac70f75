#!/usr/bin/env python3
"""Writes a camera recording's motion log ("stabilization") for a known, analytic trajectory.

The log is what the camera writes: a 64-byte header ("STAB", axis flag, IMU-to-camera quaternion,
camera type) and 32-byte little-endian records (int32 type, 4 padding bytes, int64 sensor time in
nanoseconds, 16 payload bytes). Beside it the tool writes "truth.json" with everything a test needs
to know the true motion: the sensor-frame gravity, the initial orientation, the turn segments, the
frame times, the GPS lap and the markers. Optionally it writes minimal "preview.mp4" / "0.mp4" files
that carry only the media timing (movie-header first-frame time, spherical XML keys).

Frames: the world has y up (the accelerometer of a still camera reads +y); the camera has x to
the right, y up and looks along -z; an orientation is the rotation that takes world vectors into
a body frame (the reader's filter keeps the sensor's so). The IMU-to-camera quaternion Q takes
sensor vectors into the camera frame, so the sensor's orientation is Q^-1 times the camera's. The
header stores Q, or with --header-imu-to-camera another rotation: a camera whose calibration is
off, which the samples (following the true Q) show.

Trajectory, one of two kinds:
- --turns (the default): the sensor is held with a tilted gravity vector and turns about the
  gravity axis at constant rates with pauses in between, so the accelerometer reading stays
  constant while the gyroscope integrates a known angle. All rotations share one axis, so the
  sensor's orientation at time t is exp(-theta(t) g) R0 with R0 the minimal rotation that takes
  (0, 1, 0) onto the measured gravity.
- --trajectory: key orientations of the camera, "seconds:yaw:pitch:roll" (degrees; seconds of
  media time, 0 at the first frame), eased between keys with a smoothstep and held before the
  first and after the last. The camera's turn out of the world is Ry(yaw) Rx(pitch) Rz(roll),
  every rotation right-handed: yaw counter-clockwise seen from above, pitch lifts the view, roll
  lifts the camera's right side. The gyroscope reads the body rate of the sensor in its own
  frame, exact over each sample interval; the accelerometer and gravity records read world up in
  the sensor frame at their own times.
Either way "truth.json" holds, per frame record, the camera's orientation at the middle of the
frame's exposure ("world_to_camera", quaternion x, y, z, w) and, with --lens1-delay-ns, that long
after it ("world_to_camera_lens1"): the orientations a renderer of the frames must use.

This tool shares no code with the reader in stitch/.
"""
import argparse
import json
import math
import os
import struct
import sys

RECORD = struct.Struct("<iiq16s")
HEADER = struct.Struct("<4siiffffi32s")

ACCEL, GYRO, GRAVITY, FRAME, MARKER, GPS_POS, GPS_SPEED, END = 1, 4, 9, 100, 103, 110, 111, 999

EARTH_CIRCUMFERENCE = 40030173.0


def normalise(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def quat_mul(p, q):
    px, py, pz, pw = p
    qx, qy, qz, qw = q
    return [pw * qx + px * qw + py * qz - pz * qy,
            pw * qy - px * qz + py * qw + pz * qx,
            pw * qz + px * qy - py * qx + pz * qw,
            pw * qw - px * qx - py * qy - pz * qz]


def minimal_rotation_quat(u, v):
    """Unit quaternion of the smallest rotation taking direction u onto direction v."""
    u, v = normalise(u), normalise(v)
    axis = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    s = math.sqrt(sum(c * c for c in axis))
    c = sum(a * b for a, b in zip(u, v))
    angle = math.atan2(s, c)
    if s == 0.0:
        if c > 0:
            return [0.0, 0.0, 0.0, 1.0]
        # Opposite directions: a half turn about any axis perpendicular to u.
        k = [1.0, 0.0, 0.0] if abs(u[0]) < 0.9 else [0.0, 1.0, 0.0]
        axis = [u[1] * k[2] - u[2] * k[1], u[2] * k[0] - u[0] * k[2], u[0] * k[1] - u[1] * k[0]]
        s = math.sqrt(sum(c * c for c in axis))
    axis = [a / s for a in axis]
    h = math.sin(angle / 2)
    return [axis[0] * h, axis[1] * h, axis[2] * h, math.cos(angle / 2)]


def quat_conj(q):
    return [-q[0], -q[1], -q[2], q[3]]


def axis_angle_quat(axis, angle):
    h = math.sin(angle / 2)
    return [axis[0] * h, axis[1] * h, axis[2] * h, math.cos(angle / 2)]


def rotate(q, v):
    """v turned by the unit quaternion q."""
    p = quat_mul(quat_mul(q, [v[0], v[1], v[2], 0.0]), quat_conj(q))
    return p[:3]


def rotation_vector(q):
    """The rotation vector (axis times angle, radians) of a unit quaternion, the short way round."""
    if q[3] < 0:
        q = [-c for c in q]
    s = math.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])
    if s < 1e-15:
        return [2 * q[0], 2 * q[1], 2 * q[2]]
    angle = 2 * math.atan2(s, q[3])
    return [c / s * angle for c in q[:3]]


class KeyTrajectory:
    """The camera's orientation from eased key orientations (see --trajectory)."""

    def __init__(self, text, media_start):
        self.keys = []
        for item in text.split(","):
            t, yaw, pitch, roll = (float(x) for x in item.split(":"))
            self.keys.append((media_start + int(round(t * 1e9)), yaw, pitch, roll))
        self.keys.sort()

    def angles(self, t):
        keys = self.keys
        if t <= keys[0][0]:
            return keys[0][1:]
        for (t0, *a0), (t1, *a1) in zip(keys, keys[1:]):
            if t < t1:
                s = (t - t0) / (t1 - t0)
                s = s * s * (3 - 2 * s)
                return tuple(x + (y - x) * s for x, y in zip(a0, a1))
        return keys[-1][1:]

    def camera_to_world(self, t):
        yaw, pitch, roll = (math.radians(a) for a in self.angles(t))
        q = quat_mul(axis_angle_quat([0, 1, 0], yaw), axis_angle_quat([1, 0, 0], pitch))
        return quat_mul(q, axis_angle_quat([0, 0, 1], roll))


def parse_floats(text, n):
    values = [float(x) for x in text.split(",")]
    if len(values) != n:
        raise SystemExit("expected %d comma-separated numbers: %s" % (n, text))
    return values


class Log:
    def __init__(self):
        self.records = []

    def add(self, kind, t, payload):
        self.records.append((t, len(self.records), kind, payload))

    def floats(self, kind, t, values):
        self.add(kind, t, struct.pack("<4f", *(list(values) + [0.0] * (4 - len(values)))))

    def int64(self, kind, t, value):
        self.add(kind, t, struct.pack("<qq", value, 0))

    def doubles(self, kind, t, a, b):
        self.add(kind, t, struct.pack("<dd", a, b))


def theta_at(segments, t):
    """Turned angle (radians) at sensor time t for piecewise-constant rates."""
    total = 0.0
    for s in segments:
        lo, hi = s["start_ns"], s["end_ns"]
        if t <= lo:
            continue
        total += s["rate"] * (min(t, hi) - lo) * 1e-9
    return total


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


SPHERICAL_UUID = bytes.fromhex("ffcc8263f8554a938814587a02521fdd")


def write_mp4(path, first_frame_us, width, xml_keys):
    """A movie with one video track and no samples: ftyp, an empty mdat, then moov holding an mvhd (version 0,
    the first-frame time in its reserved bytes at payload offset 28), and a trak with a tkhd (the
    width), a spherical-video uuid box carrying xml_keys, and an mdia with a "vide" handler."""
    mvhd = struct.pack(">B3sIIII", 0, b"\0\0\0", 0, 0, 1000, 1000) + struct.pack(">IH", 0x00010000, 0x0100)
    mvhd += b"\0\0" + struct.pack(">q", first_frame_us)
    mvhd += struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000) + b"\0" * 24 + struct.pack(">I", 2)
    tkhd = struct.pack(">B3sIIIII", 0, b"\0\0\x07", 0, 0, 1, 0, 1000) + b"\0" * 8
    tkhd += struct.pack(">hhhH", 0, 0, 0, 0)
    tkhd += struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    tkhd += struct.pack(">II", width << 16, (width // 2) << 16)
    hdlr = struct.pack(">B3sI4s12s", 0, b"\0\0\0", 0, b"vide", b"\0" * 12) + b"VideoHandler\0"
    mdia = box(b"mdia", box(b"hdlr", hdlr))
    trak_children = box(b"tkhd", tkhd)
    if xml_keys:
        xml = ('<?xml version="1.0"?><rdf:SphericalVideo\n'
               'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"\n'
               'xmlns:GSpherical="http://ns.google.com/videos/1.0/spherical/">'
               "<GSpherical:Spherical>true</GSpherical:Spherical>"
               "<GSpherical:Stitched>false</GSpherical:Stitched>")
        for k, v in xml_keys.items():
            xml += "<GSpherical:%s>%s</GSpherical:%s>" % (k, v, k)
        xml += "</rdf:SphericalVideo>"
        trak_children += box(b"uuid", SPHERICAL_UUID + xml.encode() + b"\0")
    trak_children += mdia
    moov = box(b"moov", box(b"mvhd", mvhd) + box(b"trak", trak_children))
    ftyp = box(b"ftyp", b"isom" + struct.pack(">I", 512) + b"isomiso2mp41")
    with open(path, "wb") as f:
        f.write(ftyp + box(b"mdat", b"") + moov)


def write_photo(path, rotation_vector, lock_yaw):
    """A JPEG that holds only the camera's XMP packet (SOI, APP1 XMP, EOI): its orientation as
    GPano:ZuRotationVector and its yaw lock as GPano:ZuLockYaw."""
    attributes = 'GPano:ZuStitchParam="" GPano:ZuRotationVector="%s"' % rotation_vector
    if lock_yaw is not None:
        attributes += ' GPano:ZuLockYaw="%s"' % lock_yaw
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description rdf:about="" xmlns:GPano="http://ns.google.com/photos/1.0/panorama/" %s/>'
           '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>') % attributes
    payload = b"http://ns.adobe.com/xap/1.0/\0" + xmp.encode()
    with open(path, "wb") as f:
        f.write(b"\xff\xd8" + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + b"\xff\xd9")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="recording folder to write into (created)")
    ap.add_argument("--duration", type=float, default=40.0, help="seconds of sensor data")
    ap.add_argument("--start-ns", type=int, default=5_000_000_000, help="sensor time of the first record")
    ap.add_argument("--media-start-ns", type=int, default=None,
                    help="sensor time of the media's first frame (default start + 0.5 s)")
    ap.add_argument("--gyro-rate", type=float, default=800.0)
    ap.add_argument("--accel-rate", type=float, default=200.0)
    ap.add_argument("--gravity-rate", type=float, default=100.0, help="0 writes no gravity records")
    ap.add_argument("--gravity", default="0.15,0.97,-0.2", help="gravity direction in the sensor frame")
    ap.add_argument("--turns", default="1.0:2.0:1.5707963267948966,4.0:7.0:-0.7853981633974483,8.0:9.0:3.0",
                    help="start:end:rate list, seconds after the first record and radians per second "
                         "about the gravity axis")
    ap.add_argument("--trajectory", default="",
                    help="seconds:yaw:pitch:roll list of the camera's key orientations (degrees, "
                         "seconds after the media's first frame); replaces --turns and --gravity")
    ap.add_argument("--lens1-delay-ns", type=int, default=0,
                    help="truth also holds each frame's orientation this long after lens 0's")
    ap.add_argument("--axis-flag", type=int, default=1)
    ap.add_argument("--imu-to-camera", default="0,0.0998334,0,0.9950042",
                    help="the true IMU-to-camera quaternion x,y,z,w, which the samples follow; also the header's")
    ap.add_argument("--header-imu-to-camera", default=None,
                    help="the header's quaternion when it is not the true one (a camera whose stored "
                         "calibration is off)")
    ap.add_argument("--camera-type", type=int, default=3)
    ap.add_argument("--magic", default="STAB")
    ap.add_argument("--fps", type=float, default=30.0, help="frame-time records per second; 0 none")
    ap.add_argument("--frame-offset-ns", type=int, default=18_000_000,
                    help="delay of a frame's time stamp after its media time on the sensor clock")
    ap.add_argument("--exposure-ns", type=int, default=8_000_000)
    ap.add_argument("--gps-rate", type=float, default=1.0, help="GPS fixes per second; 0 none")
    ap.add_argument("--gps-speed", type=float, default=5.0, help="metres per second along the lap")
    ap.add_argument("--gps-radius", type=float, default=30.0, help="lap radius in metres")
    ap.add_argument("--gps-centre", default="8.0,47.0", help="longitude,latitude of the lap centre")
    ap.add_argument("--markers", default="2000000:0,5500000:3000000",
                    help="media-time-us:duration list of marker presses")
    ap.add_argument("--junk-types", default="", help="comma list of extra record types to scatter in")
    ap.add_argument("--memomotion", default="", help="ZuMemomotionTimeMulti of the preview")
    ap.add_argument("--preview", action="store_true", help="write preview.mp4 with ZuFirstFrameUs0")
    ap.add_argument("--preview-without-key", action="store_true",
                    help="preview.mp4 without ZuFirstFrameUs0, the time only in its movie header")
    ap.add_argument("--lens-mp4", action="store_true", help="write 0.mp4 with the movie-header time")
    ap.add_argument("--no-truth", action="store_true")
    ap.add_argument("--photo", default="", help="write only a photo with this name into --out")
    ap.add_argument("--rotation-vector", default="0,0,0,1", help="the photo's ZuRotationVector text")
    ap.add_argument("--lock-yaw", default=None, help="the photo's ZuLockYaw text (absent by default)")
    args = ap.parse_args()

    if args.photo:
        os.makedirs(args.out, exist_ok=True)
        write_photo(os.path.join(args.out, args.photo), args.rotation_vector, args.lock_yaw)
        return 0

    os.makedirs(args.out, exist_ok=True)
    start = args.start_ns
    end = start + int(args.duration * 1e9)
    media_start = args.media_start_ns if args.media_start_ns is not None else start + 500_000_000
    g_magnitude = 9.81
    imu_to_camera = parse_floats(args.imu_to_camera, 4)
    header_imu_to_camera = (parse_floats(args.header_imu_to_camera, 4) if args.header_imu_to_camera is not None
                            else imu_to_camera)
    # The reader takes the header's rotation only when |w| > 0.001, else the identity.
    q_imu = normalise(imu_to_camera) if abs(imu_to_camera[3]) > 0.001 else [0.0, 0.0, 0.0, 1.0]
    segments = []
    # Key times are media times: frame n is stamped at media_start + n / fps + frame_offset.
    keyed = None
    if args.trajectory:
        keyed = KeyTrajectory(args.trajectory, media_start + args.frame_offset_ns)
    if keyed:
        def sensor_orientation(t):
            return quat_mul(quat_conj(q_imu), quat_conj(keyed.camera_to_world(t)))
        gravity = rotate(sensor_orientation(start), [0.0, 1.0, 0.0])
    else:
        gravity = normalise(parse_floats(args.gravity, 3))
        if args.turns:
            for item in args.turns.split(","):
                a, b, r = item.split(":")
                segments.append({"start_ns": start + int(round(float(a) * 1e9)),
                                 "end_ns": start + int(round(float(b) * 1e9)), "rate": float(r)})
        initial = minimal_rotation_quat([0, 1, 0], gravity)

        def sensor_orientation(t):
            return quat_mul(axis_angle_quat(gravity, -theta_at(segments, t)), initial)

    def up_in_sensor(t):
        return gravity if not keyed else rotate(sensor_orientation(t), [0.0, 1.0, 0.0])

    log = Log()
    accel = [c * g_magnitude for c in gravity]
    # The accelerometer comes first so that the filter's first correction sets the orientation
    # before the first gyroscope sample records it.
    log.floats(ACCEL, start, accel)

    gyro_period = int(round(1e9 / args.gyro_rate))
    # Segment bounds on gyroscope sample times, so each sample's rate covers its whole interval.
    for s in segments:
        s["start_ns"] = start + (s["start_ns"] - start) // gyro_period * gyro_period
        s["end_ns"] = start + (s["end_ns"] - start) // gyro_period * gyro_period
    t = start + 1
    k = 0
    previous = None
    while True:
        t = start + 1 + k * gyro_period
        if t > end:
            break
        if previous is None:
            rates = [0.0, 0.0, 0.0]
        elif keyed:
            # The filter turns its world-to-sensor rotation by exp(-dt w) at every sample, so the
            # body rate that carries the orientation of the previous sample onto this one is
            # minus the rotation vector of their difference, over the interval.
            step = quat_mul(sensor_orientation(t), quat_conj(sensor_orientation(previous)))
            dt = (t - previous) * 1e-9
            rates = [-c / dt for c in rotation_vector(step)]
        else:
            # Mean rate over (previous, t]: exact for piecewise-constant rates.
            rate = (theta_at(segments, t) - theta_at(segments, previous)) / ((t - previous) * 1e-9)
            rates = [gravity[0] * rate, gravity[1] * rate, gravity[2] * rate]
        log.floats(GYRO, t, rates)
        previous = t
        k += 1

    # Samples of world up at a rate, shifted by a few nanoseconds off the gyroscope's times.
    def up_samples(kind, rate, shift, scale):
        if rate <= 0:
            return
        period = int(round(1e9 / rate))
        t = start + period
        while t <= end:
            log.floats(kind, t + shift, [c * scale for c in up_in_sensor(t + shift)])
            t += period

    up_samples(ACCEL, args.accel_rate, 3, g_magnitude)
    up_samples(GRAVITY, args.gravity_rate, 5, 1.0)

    def camera_orientation(t):
        return quat_mul(q_imu, sensor_orientation(t))

    frames = []
    if args.fps > 0:
        period = 1e9 / args.fps
        n = 0
        while True:
            media_ns = int(round(n * period))
            ts = media_start + media_ns + args.frame_offset_ns
            if ts > end:
                break
            log.int64(FRAME, ts, args.exposure_ns)
            middle = ts + args.exposure_ns // 2
            frame = {"media_ns": media_ns, "time_ns": ts,
                     "world_to_camera": camera_orientation(middle)}
            if args.lens1_delay_ns:
                frame["world_to_camera_lens1"] = camera_orientation(middle + args.lens1_delay_ns)
            frames.append(frame)
            n += 1

    markers = []
    if args.markers:
        for item in args.markers.split(","):
            media_us, duration = (int(x) for x in item.split(":"))
            ts = media_start + args.frame_offset_ns + media_us * 1000
            log.int64(MARKER, ts, duration)
            markers.append({"media_us": media_us, "duration": duration, "time_ns": ts})

    gps = None
    if args.gps_rate > 0:
        lon0, lat0 = parse_floats(args.gps_centre, 2)
        deg_lat_per_m = 360.0 / EARTH_CIRCUMFERENCE
        deg_lon_per_m = 360.0 / (math.cos(math.radians(lat0)) * EARTH_CIRCUMFERENCE)
        r = args.gps_radius
        omega = args.gps_speed / r
        fixes = []
        # One fix well before the media start (and far away), which the reader must ignore.
        log.doubles(GPS_POS, media_start - 1_000_000_000, lon0 + 1000 * deg_lon_per_m, lat0)
        log.floats(GPS_SPEED, media_start - 1_000_000_000, [99.0])
        period = int(round(1e9 / args.gps_rate))
        t = media_start
        while t <= end:
            a = omega * (t - media_start) * 1e-9
            # Lap around the centre starting at its east point, counter-clockwise seen from above.
            east, north = r * math.cos(a), r * math.sin(a)
            lon, lat = lon0 + east * deg_lon_per_m, lat0 + north * deg_lat_per_m
            log.doubles(GPS_POS, t, lon, lat)
            log.floats(GPS_SPEED, t, [args.gps_speed])
            fixes.append({"time_ns": t, "arc_m": args.gps_speed * (t - media_start) * 1e-9})
            t += period
        gps = {"radius_m": r, "speed_mps": args.gps_speed, "lap_length_m": 2 * math.pi * r, "fixes": fixes}

    if args.junk_types:
        junk = [int(x) for x in args.junk_types.split(",")]
        t = start + 7
        i = 0
        while t <= end:
            log.add(junk[i % len(junk)], t, b"\xff" * 16)
            t += 10_000_000
            i += 1

    log.add(END, end, b"\0" * 16)
    log.records.sort()

    magic = args.magic.encode()[:4].ljust(4, b"\0")
    with open(os.path.join(args.out, "stabilization"), "wb") as f:
        f.write(HEADER.pack(magic, 0, args.axis_flag, *header_imu_to_camera, args.camera_type, b"\0" * 32))
        chunk = []
        for (t, _, kind, payload) in log.records:
            chunk.append(RECORD.pack(kind, 0, t, payload))
            if len(chunk) >= 65536:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))

    counts = {}
    for (_, _, kind, _) in log.records:
        counts[str(kind)] = counts.get(str(kind), 0) + 1

    first_frame_us = media_start // 1000
    if args.preview or args.preview_without_key:
        keys = {}
        if args.preview:
            keys["ZuFirstFrameUs0"] = str(first_frame_us)
        if args.memomotion:
            keys["ZuMemomotionTimeMulti"] = args.memomotion
        mvhd_time = first_frame_us if args.preview_without_key else 0
        write_mp4(os.path.join(args.out, "preview.mp4"), mvhd_time, 1024, keys)
    if args.lens_mp4:
        write_mp4(os.path.join(args.out, "0.mp4"), first_frame_us, 512, {})

    if not args.no_truth:
        truth = {
            "start_ns": start, "end_ns": end, "media_start_ns": media_start,
            "gyro_rate": args.gyro_rate, "gravity_sensor": gravity,
            # Orientation (world into sensor frame) after the first accelerometer sample.
            "initial_orientation": minimal_rotation_quat([0, 1, 0], gravity),
            "turn_axis": gravity, "segments": segments,
            "trajectory": keyed.keys if keyed else None,
            "imu_to_camera": imu_to_camera, "header_imu_to_camera": header_imu_to_camera,
            "axis_flag": args.axis_flag, "camera_type": args.camera_type,
            "frame_offset_ns": args.frame_offset_ns, "exposure_ns": args.exposure_ns, "fps": args.fps,
            "frames": frames, "markers": markers, "gps": gps, "record_counts": counts,
            "record_total": len(log.records),
        }
        with open(os.path.join(args.out, "truth.json"), "w") as f:
            json.dump(truth, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
