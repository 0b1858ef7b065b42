-- wrk load for orbelin-server: each connection plays live games. A wrk thread's connections
-- share one pool of games; a request takes a game that has no request in flight, or opens a
-- new one with /start when none is free, so there are about as many games as connections.
-- Each game's cookies come from its /start reply's Set-Cookie headers and go back in a Cookie
-- header. The main engine is held while the lander sinks, so a game hovers until its fuel is
-- gone and then falls; a game that ends is replaced.
--
-- Behind a load balancer a /start reply carries two Set-Cookie headers, the game's token and
-- the balancer's own, and wrk hands a script only the last header of a name (the balancer's,
-- which it adds after the server's). So the games may also come ready-made from a file
-- (open_games.py): wrk ... -s stav.lua URL -- GAMES_FILE WRK_THREADS, one "ID COOKIE" line per
-- game, COOKIE being the whole Cookie header to send. They are played first; a /start reply
-- whose token wrk cannot see is counted as "blind".

local free = {}    -- ids of games with no request in flight
local cookies = {} -- id -> Cookie header value
local up = {}      -- id -> "0" or "1", the main engine for the next request
starts, states, ends, failures, blind = 0, 0, 0, 0, 0

function init(args)
  if args[1] == nil then
    return
  end
  local stride = tonumber(args[2] or "1")
  local n = 0
  for line in io.lines(args[1]) do
    if n % stride == slot then
      local id, cookie = line:match("^(%d+) (.+)$")
      cookies[id] = cookie
      up[id] = "0"
      table.insert(free, id)
    end
    n = n + 1
  end
end

function request()
  local id = table.remove(free)
  if id == nil then
    return wrk.format("GET", "/start")
  end
  return wrk.format("GET", "/stav?id=" .. id .. "&nahoru=" .. up[id] .. "&doleva=0&doprava=0",
                    { ["Cookie"] = cookies[id] })
end

-- The value of a header, whatever the case of its name (HAProxy writes names in lower case).
local function header(headers, name)
  for k, v in pairs(headers) do
    if k:lower() == name then
      return v
    end
  end
  return nil
end

function response(status, headers, body)
  if status ~= 200 then
    failures = failures + 1
    return
  end
  local first, vy = body:match("^([^\r]*)\r\n[^\r]*\r\n[^ ]* ([^\r]*)\r\n")
  if first == nil then
    -- "Zdar!" or "Krach!" and a reason: the game is gone.
    ends = ends + 1
    return
  end
  local cookie = header(headers, "set-cookie")
  if cookie ~= nil then
    local token = cookie:match("orbelin=(%x+)")
    if token == nil then
      blind = blind + 1
      return
    end
    cookies[first] = "orbelin=" .. token
    starts = starts + 1
  else
    states = states + 1
  end
  up[first] = (tonumber(vy) < 0) and "1" or "0"
  table.insert(free, first)
end

local threads = {}

function setup(thread)
  thread:set("slot", #threads)
  table.insert(threads, thread)
end

function done(summary, latency, requests)
  local s, t, e, f, b = 0, 0, 0, 0, 0
  for _, thread in ipairs(threads) do
    s = s + thread:get("starts")
    t = t + thread:get("states")
    e = e + thread:get("ends")
    f = f + thread:get("failures")
    b = b + thread:get("blind")
  end
  io.write(string.format("games: %d started, %d state replies, %d ended, %d failures, " ..
                         "%d blind starts\n", s, t, e, f, b))
end
