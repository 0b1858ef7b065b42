#!/usr/bin/env python3
"""The Grafana dashboard of server/cluster/ against the series a real cluster exports.

    cluster_dashboard_test.py --dashboard server/cluster/grafana-dashboard.json
                              --run server/cluster/run --server build/orbelin-server
                              --bot build/orbelin-bot --out DIR

1. The JSON parses and is a dashboard Grafana imports: its schema version, its variables (the
   Prometheus data source, the servers' instances), panels of the known kinds that do not
   overlap, each query on the data source variable and naming only variables it has.
2. Two servers behind HAProxy with its exporter and Prometheus (server/cluster/run
   --prometheus 0), and a few autopilot games through HAProxy.
3. Every metric name in the queries is a series that a server's /metrics or HAProxy's exporter
   writes (a histogram's by its _bucket, _sum or _count), with the labels the query names, and
   the label values it asks for by name. A renamed metric in a copy of the queries is caught.
4. Prometheus answers every query, Grafana's variables filled in, with at least one series.
"""

import argparse
import http.client
import json
import os
import re
import shutil
import urllib.parse

import harness
from cluster import SERVER_OPTIONS, Cluster, bot, bot_games
from harness import Failed, check, fresh_dir, wait_for

GAMES = 10
PANEL_TYPES = {"row", "stat", "timeseries"}
# What Grafana fills in itself, and the values the queries are tried with: every server (the
# "All" of the instance variable, its allValue) and a window of a few scrapes.
BUILTIN = {"__rate_interval": "1m", "__interval": "1m", "__range": "1h"}
ALL_INSTANCES = ".*"
# Series and labels that Prometheus adds to every target's own.
PROMETHEUS_SERIES = {"up"}
TARGET_LABELS = {"instance", "job"}
# The servers write a route's status code only once one was answered with it: its values are
# not all there to compare with.
SPARSE_LABELS = {"code"}

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<string>"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|`[^`]*`)
  | (?P<range>\[[^\]]*\])
  | (?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
  | (?P<ident>[A-Za-z_:][A-Za-z0-9_:]*)
  | (?P<op>=~|!~|!=|==|<=|>=|[-+*/%^<>=(){},])
""", re.X)
GROUPING = {"by", "without", "on", "ignoring", "group_left", "group_right"}
# Aggregations may have their grouping before their parenthesis: sum by (route) (...).
AGGREGATIONS = {"sum", "min", "max", "avg", "group", "stddev", "stdvar", "count", "count_values",
                "bottomk", "topk", "quantile"}
KEYWORDS = GROUPING | AGGREGATIONS | {"and", "or", "unless", "bool", "offset"}


def tokens(expr):
    out, pos = [], 0
    while pos < len(expr):
        m = TOKEN.match(expr, pos)
        if not m:
            raise Failed(f"cannot read the query at {expr[pos:]!r}: {expr}")
        pos = m.end()
        if m.lastgroup != "space":
            out.append((m.lastgroup, m.group()))
    return out


def unquote(text):
    return text[1:-1] if text[0] == "`" else json.loads('"' + text[1:-1] + '"')


def selectors(expr):
    """([(metric, [(label, op, value)])], {grouping labels}) of a PromQL expression."""
    found, grouping = [], set()
    t = tokens(expr)
    i = 0
    while i < len(t):
        kind, text = t[i]
        following = t[i + 1][1] if i + 1 < len(t) else None
        if kind == "ident" and text in GROUPING and following == "(":
            i += 2
            while t[i][1] != ")":
                if t[i][0] == "ident":
                    grouping.add(t[i][1])
                i += 1
        elif kind == "ident" and (text in KEYWORDS or following == "("):
            pass  # an operator, or a function's or aggregation's name
        elif kind == "ident" or text == "{":
            matchers = []
            if text != "{":
                i += 1
            if i < len(t) and t[i][1] == "{":
                i += 1
                while t[i][1] != "}":
                    check(t[i][0] == "ident" and t[i + 1][0] == "op" and t[i + 2][0] == "string",
                          f"a label matcher that is not 'name op \"value\"' in {expr}")
                    matchers.append((t[i][1], t[i + 1][1], unquote(t[i + 2][1])))
                    i += 3
                    if t[i][1] == ",":
                        i += 1
            else:
                i -= 1
            names = [v for label, op, v in matchers if label == "__name__" and op == "="]
            check(text != "{" or names, f"a selector with no metric name in {expr}")
            found.append((text if text != "{" else names[0], matchers))
        i += 1
    return found, grouping


def fill_in(expr, variables):
    """The expression with Grafana's $name and ${name} filled in."""
    def value(m):
        name = m.group(1) or m.group(2)
        check(name in variables, f"the query names ${name}, which is no variable: {expr}")
        return variables[name]
    return re.sub(r"\$(?:\{(\w+)\}|(\w+))", value, expr)


def queries(dashboard):
    """[(where, expression)] of every query of the dashboard: the panels' targets, and each
    query variable's label_values(metric, label) as the selector it reads."""
    out = []
    for v in dashboard["templating"]["list"]:
        if v["type"] == "query":
            text = v["query"]["query"] if isinstance(v["query"], dict) else v["query"]
            m = re.fullmatch(r"label_values\((.+),\s*(\w+)\)", text.strip())
            check(m, f"variable {v['name']}: not label_values(metric, label): {text}")
            out.append((f"variable {v['name']}", f"count by ({m.group(2)}) ({m.group(1)})"))
    for p in dashboard["panels"]:
        for t in p.get("targets", []):
            out.append((f"panel {p['id']} {p['title']!r} {t['refId']}", t["expr"]))
    return out


def check_structure(dashboard):
    check(isinstance(dashboard.get("schemaVersion"), int) and dashboard["schemaVersion"] >= 36,
          f"schemaVersion {dashboard.get('schemaVersion')}: not a current Grafana's")
    check(dashboard.get("uid") and dashboard.get("title"), "no uid or title")
    variables = {v["name"]: v for v in dashboard["templating"]["list"]}
    ds = variables.get("datasource")
    check(ds and ds["type"] == "datasource" and ds["query"] == "prometheus",
          "no data source variable of the type prometheus")
    check("instance" in variables and variables["instance"]["type"] == "query"
          and variables["instance"].get("includeAll")
          and variables["instance"].get("allValue") == ALL_INSTANCES,
          "no instance variable with All as .*")
    source = {"type": "prometheus", "uid": "${datasource}"}
    ids, cells = set(), {}
    for p in dashboard["panels"]:
        what = f"panel {p.get('title')!r}"
        check(p.get("type") in PANEL_TYPES, f"{what}: type {p.get('type')}")
        check(p["id"] not in ids, f"{what}: id {p['id']} twice")
        ids.add(p["id"])
        g = p["gridPos"]
        check(g["x"] >= 0 and g["w"] > 0 and g["x"] + g["w"] <= 24 and g["h"] > 0,
              f"{what}: gridPos {g} outside the 24 columns")
        for x in range(g["x"], g["x"] + g["w"]):
            for y in range(g["y"], g["y"] + g["h"]):
                check((x, y) not in cells, f"{what} overlaps {cells.get((x, y))!r}")
                cells[(x, y)] = p.get("title")
        if p["type"] == "row":
            continue
        check(p.get("datasource") == source, f"{what}: data source {p.get('datasource')}")
        check(p.get("targets"), f"{what}: no query")
        for t in p["targets"]:
            check(t.get("datasource") == source and t.get("expr") and t.get("refId"),
                  f"{what}: a query without the data source variable, expr or refId: {t}")
    filled = dict(BUILTIN, instance=ALL_INSTANCES, datasource="prometheus")
    for where, expr in queries(dashboard):
        fill_in(expr, filled)
    return filled


def exposition(text, into):
    """Adds an exposition's series to into: {sample name: {label: {values}}}, and the families'
    types under the key None."""
    types = into.setdefault(None, {})
    for line in text.splitlines():
        if line.startswith("# TYPE "):
            _, _, name, kind = line.split()
            types[name] = kind
        elif line and not line.startswith("#"):
            m = re.match(r"([A-Za-z_:][A-Za-z0-9_:]*)(?:\{(.*)\})?\s", line)
            check(m, f"an exposition line not understood: {line}")
            labels = into.setdefault(m.group(1), {})
            for label, value in re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(2) or ""):
                labels.setdefault(label, set()).add(value)


def family_of(name, types):
    for suffix in ("_bucket", "_sum", "_count"):
        base = name[: -len(suffix)]
        if name.endswith(suffix) and types.get(base) in ("histogram", "summary"):
            return base
    return name


def problems(exprs, series):
    """What of the queries [(where, expr)] the exported series do not have."""
    types = series[None]
    out = []
    for where, expr in exprs:
        found, grouping = selectors(expr)
        labels_here = set(TARGET_LABELS)
        missing = False
        for name, matchers in found:
            if name in PROMETHEUS_SERIES:
                continue
            if name not in series:
                hint = (f" ({name} is a {types[name]}: its series are {name}_bucket, _sum and "
                        "_count)" if types.get(name) in ("histogram", "summary") else "")
                out.append(f"{where}: no series {name} is exported{hint}: {expr}")
                missing = True
                continue
            labels = series[name]
            labels_here |= set(labels)
            if family_of(name, types) != name and name.endswith("_bucket"):
                labels_here.add("le")
            for label, op, value in matchers:
                if label in TARGET_LABELS or label == "__name__":
                    continue
                if label not in labels:
                    out.append(f"{where}: {name} has no label {label}: {expr}")
                    continue
                if label in SPARSE_LABELS or op == "!=":
                    continue
                wanted = [value] if op == "=" else (
                    value.split("|") if re.fullmatch(r"[\w-]+(\|[\w-]+)*", value) else [])
                for w in wanted:
                    if w not in labels[label]:
                        out.append(f"{where}: {name} has no {label}=\"{w}\" (it has "
                                   f"{sorted(labels[label])}): {expr}")
        for label in set() if missing else grouping - labels_here:
            out.append(f"{where}: grouped by {label}, which none of its series has: {expr}")
    return out


def get(port, target):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", target)
    r = c.getresponse()
    body = r.read().decode(errors="replace")
    c.close()
    return r.status, body


def unanswered(port, exprs, variables):
    """The queries for which Prometheus gives an error or no series."""
    out = []
    for where, expr in exprs:
        status, body = get(port, "/api/v1/query?" + urllib.parse.urlencode(
            {"query": fill_in(expr, variables)}))
        reply = json.loads(body) if body.startswith("{") else {}
        if status != 200 or reply.get("status") != "success":
            out.append(f"{where}: Prometheus answers {status}: {body.strip()}")
        elif not reply["data"]["result"]:
            out.append(f"{where}: no series in Prometheus: {expr}")
    return out


def run(args):
    with open(args.dashboard) as f:
        try:
            dashboard = json.load(f)
        except json.JSONDecodeError as e:
            raise Failed(f"{args.dashboard}: not JSON: {e}")
    variables = check_structure(dashboard)
    exprs = queries(dashboard)

    for tool in ("haproxy", "prometheus"):
        if not shutil.which(tool):
            print(f"{tool} is not installed: skipped")
            return 77
    out = fresh_dir(args.out)
    # SERVER_OPTIONS turn the limits per address off: every game comes from one address. The
    # games in memory: HAProxy reads the requests (mode http), and writes its request counts.
    cluster = Cluster(args, out, SERVER_OPTIONS, ("--prometheus", "0"), backends=2)
    try:
        prom_port = cluster.prometheus_port()
        with open(os.path.join(out, "haproxy-stats")) as f:
            stats_port = int(f.read())

        games, status = bot_games(*bot(args, cluster.port, out, "games", GAMES,
                                       "--interval", "0"))
        check(status == 0 and len(games) == GAMES, f"bot: status {status}, {len(games)} games")

        series = {}
        for _, bport in cluster.backends:
            status, body = get(bport, "/metrics")
            check(status == 200 and "orbelin_" in body, f"server :{bport} /metrics: {status}")
            exposition(body, series)
        status, body = get(stats_port, "/metrics")
        check(status == 200 and "haproxy_" in body, f"HAProxy's exporter: {status}")
        exposition(body, series)

        found = problems(exprs, series)
        check(not found, "the dashboard asks for what is not exported:\n  " + "\n  ".join(found))
        # The check itself: a metric renamed in a copy of the queries is caught.
        for old, new in (("orbelin_requests_total", "orbelin_request_total"),
                         ("haproxy_server_status", "haproxy_server_state"),
                         ('route=~"start|stav"', 'route=~"start|state"')):
            renamed = [(w, e.replace(old, new)) for w, e in exprs]
            check(renamed != exprs and problems(renamed, series),
                  f"{new} in place of {old} is not caught")

        # Prometheus has scraped the games' counts: rates need two scrapes, a second apart.
        def answered():
            return not unanswered(prom_port, exprs, variables)
        try:
            wait_for("every query of the dashboard answered", answered, 30, 0.5)
        except Failed:
            raise Failed("Prometheus:\n  " + "\n  ".join(unanswered(prom_port, exprs, variables)))
    finally:
        status = cluster.stop()
    cluster.check_stopped(status)
    print(f"ok: {len(exprs)} queries")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dashboard", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
