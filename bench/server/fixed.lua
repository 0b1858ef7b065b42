-- The same client-side work as stav.lua (a request written once and handed to wrk from Lua for
-- every request, every reply body matched and its game looked up in Lua) against a server with
-- one fixed reply, so that both servers are measured through an equally busy wrk.
replies = 0
local known = { ["0"] = true }
local state

function init(args)
  state = wrk.format("GET", "/stav?id=1&nahoru=0&doleva=0&doprava=0",
                     { ["Cookie"] = "orbelin=00000000000000000000000000000000" })
end

function request()
  return state
end

function response(status, headers, body)
  local first, vy = body:match("^([^\r]*)\r\n[^\r]*\r\n[^ ]* ([^\r]*)\r\n")
  if first ~= nil and known[first] ~= nil and tonumber(vy) ~= nil then
    replies = replies + 1
  end
end
