-- Block moves: 4000 cells copied back and forth 20000 times.
local a, b = {}, {}
for i = 1, 4000 do a[i] = 0 end
a[1] = 12345
for _ = 1, 20000 do
  table.move(a, 1, 4000, 1, b)
  table.move(b, 1, 4000, 1, a)
end
print(b[1])
